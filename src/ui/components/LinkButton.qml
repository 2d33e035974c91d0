import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// A text link that leads to another screen.
ButtonBase {
    id: link
    property string label
    property color color: Theme.accent
    property real textSize: 13
    property int weight: Font.Normal

    implicitWidth: text.implicitWidth
    implicitHeight: text.implicitHeight
    // In a layout it is as wide as its text, or narrower, its text wrapped, where room is short.
    Layout.fillWidth: true
    Layout.maximumWidth: implicitWidth
    contentItem: Text {
        id: text
        text: link.label
        wrapMode: Text.Wrap
        color: link.color
        opacity: link.pressed ? 0.5 : 1
        font.pixelSize: Theme.textSize(link.textSize)
        font.weight: link.weight
    }
    Accessible.role: Accessible.Link
    Accessible.name: label
}
