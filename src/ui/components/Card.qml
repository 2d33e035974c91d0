import QtQuick
import QtQuick.Layouts
import Orvane

// A rounded card of the full available width; its content is laid out top to bottom at the
// leading edge, 18 points in from every side.
Rectangle {
    id: card
    default property alias content: column.data
    property alias spacing: column.spacing

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 36
    implicitHeight: column.implicitHeight + 36
    color: Theme.card
    radius: 14
    border.width: 1
    border.color: Theme.stroke
    clip: true

    ColumnLayout {
        id: column
        x: 18
        y: 18
        width: card.width - 36
        spacing: 0
    }
}
