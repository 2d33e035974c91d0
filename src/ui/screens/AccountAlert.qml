import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// An alert over the whole window: a title, an optional message and one "OK" button.
Popup {
    id: alert
    property string title
    property string message
    signal accepted()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(270, parent ? parent.width - 60 : 270)
    modal: true
    dim: true
    // Only the button answers an alert.
    closePolicy: Popup.NoAutoClose
    // The keyboard moves onto the button; Escape answers the alert as the button does.
    focus: true
    padding: 0

    T.Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        radius: 14
        color: Theme.dialog
    }

    // On the bus the popup is a dialog named by its title (the heading below); its message is
    // read with it.
    contentItem: ColumnLayout {
        spacing: 0
        Keys.onEscapePressed: ok.activate()

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 19

            Text {
                objectName: "alertTitle"
                text: alert.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: Theme.textSize(17)
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "alertMessage"
                visible: alert.message.length > 0
                text: alert.message
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: Theme.textSize(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dialogSeparator
        }

        ButtonBase {
            id: ok
            objectName: "alertOkButton"
            focus: true
            Layout.fillWidth: true
            implicitHeight: 44
            contentItem: Text {
                text: "OK"
                color: Theme.accent
                opacity: ok.pressed ? 0.5 : 1
                font.pixelSize: Theme.textSize(17)
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: alert.accepted()
            Accessible.role: Accessible.Button
            Accessible.name: "OK"
        }
    }
}
