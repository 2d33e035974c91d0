import QtQuick
import QtQuick.Layouts
import Orvane

// A one-point divider line, across a column or (vertical) between the cells of a row: the
// platform's separator colour overlaid with the hairline stroke.
Item {
    property bool vertical: false
    Layout.fillWidth: !vertical
    Layout.preferredWidth: vertical ? 1 : -1
    Layout.preferredHeight: vertical ? -1 : 1
    implicitWidth: 1
    implicitHeight: 1
    Accessible.ignored: true

    Rectangle { anchors.fill: parent; color: Theme.separator }
    Rectangle { anchors.fill: parent; color: Theme.stroke }
}
