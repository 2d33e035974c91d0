import QtQuick
import Orvane

// A status code as a tinted capsule with a dot; the one way a status is shown.
Rectangle {
    id: badge
    property string status
    readonly property color tint: StatusVocabulary.statusColor(status)
    readonly property string label: StatusVocabulary.statusLabel(status)
    // However long the code, the capsule stays a capsule beside the row's other facts. Where
    // a row has less room, a label of several words takes a second line rather than being cut.
    property real maximumLabelWidth: 150 * Theme.textScale

    implicitWidth: row.implicitWidth + 22
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Theme.withOpacity(tint, 0.14)

    TextMetrics {
        id: natural
        text: badge.label
        font: badgeLabel.font
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            width: 6
            height: 6
            radius: 3
            color: badge.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: badgeLabel
            objectName: "badgeText"
            text: badge.label
            textFormat: Text.PlainText
            // The label's one-line width, measured apart: a wrapping text's own implicit width
            // follows the width it is given.
            width: Math.min(Math.ceil(natural.advanceWidth), badge.maximumLabelWidth)
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: badge.tint
            font.family: AppFonts.mono
            font.pixelSize: Theme.textSize(11)
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: "Status: " + label
}
