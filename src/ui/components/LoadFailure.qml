import QtQuick
import QtQuick.Layouts
import Orvane

// What a screen shows in place of data it could not load: what failed, the reason, and a way to
// try again.
Card {
    id: failure
    property string title
    property string reason
    signal retry()

    spacing: 8
    Row {
        spacing: 8
        Icon {
            name: "exclamationmark.triangle.fill"
            color: Theme.danger
            size: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: failure.title
            color: "white"
            font.pixelSize: Theme.textSize(15)
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        objectName: "failureReason"
        Layout.fillWidth: true
        text: Presentation.messageText(failure.reason)
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: Theme.textSecondary
        font.pixelSize: Theme.textSize(13)
    }
    LinkButton {
        objectName: "retryButton"
        label: "Try again"
        textSize: 14
        weight: Font.Medium
        onClicked: failure.retry()
        Accessible.role: Accessible.Button
    }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title + ". " + Presentation.messageText(reason)
}
