import QtQuick
import QtQuick.Layouts
import Orvane

// A bar across the top of the signed-in screens while the session has something to say: the
// server could not confirm it yet, or the keyring would not keep its tokens. Retry tries again.
Rectangle {
    id: bar
    objectName: "sessionNotice"
    readonly property string notice: AuthStore.notice
    visible: notice !== ""
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    color: Theme.withOpacity(Theme.warning, 0.18)

    RowLayout {
        id: row
        x: 18
        width: parent.width - 36
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Icon {
            name: "exclamationmark.triangle.fill"
            color: Theme.warning
            size: 16
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "sessionNoticeText"
            Layout.fillWidth: true
            text: Presentation.messageText(bar.notice)
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            color: "white"
            font.pixelSize: Theme.textSize(13)
        }
        LinkButton {
            objectName: "sessionRetryButton"
            label: "Retry"
            textSize: 13
            weight: Font.Medium
            Layout.alignment: Qt.AlignVCenter
            onClicked: AuthStore.retry()
            Accessible.role: Accessible.Button
        }
    }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: Presentation.messageText(notice)
}
