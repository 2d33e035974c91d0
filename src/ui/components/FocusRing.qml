import QtQuick
import Orvane

// The keyboard's mark on the control that holds the focus: an accent outline just outside it.
// Shown only for focus that came from the keyboard, so a tap leaves no ring behind.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    property real margin: 3
    anchors.fill: parent
    anchors.margins: -margin
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: shown
}
