import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// Replaces the signed-in user's password; presented as a sheet over the profile and created
// fresh each time. A request still running when the sheet closes completes on its own.
Item {
    id: view
    objectName: "changePasswordView"
    property alias form: form
    // Asks whoever presents this sheet to close it.
    signal dismiss()

    ChangePasswordForm {
        id: form
    }

    ScreenBackground {}

    NavigationBar {
        id: bar
        objectName: "navigationBar"
        title: "Change password"
        width: parent.width
        z: 1

        LinkButton {
            objectName: "cancelButton"
            label: "Cancel"
            pixelSize: 17
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            onClicked: view.dismiss()
            Accessible.role: Accessible.Button
        }
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 18
            width: scroll.width - 36
            height: scroll.contentHeight
            spacing: 16

            Card {
                Layout.topMargin: 12
                spacing: 6

                FieldLabel { text: "Current password" }
                OrvaneField {
                    objectName: "currentField"
                    id: currentField
                    onAccepted: newPasswordField.takeFocus()
                    placeholder: "Current password"
                    accessibleName: "Current password"
                    text: form.current
                    onTextChanged: form.current = text
                    secure: true
                    textContentType: "password"
                    autocap: Qt.ImhNoAutoUppercase
                }
                FieldLabel { text: "New password"; Layout.topMargin: 6 }
                OrvaneField {
                    objectName: "newPasswordField"
                    id: newPasswordField
                    onAccepted: updateButton.activate()
                    placeholder: "New password"
                    accessibleName: "New password"
                    text: form.newPassword
                    onTextChanged: form.newPassword = text
                    secure: true
                    textContentType: "newPassword"
                    autocap: Qt.ImhNoAutoUppercase
                }
                Text {
                    text: "Min 8 chars with upper, lower & a number."
                    color: Theme.textMuted
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                InlineError {
                    objectName: "changePasswordError"
                    visible: form.hasError
                    message: form.error
                    Layout.topMargin: 6
                }
                PrimaryButton {
                    objectName: "updateButton"
                    id: updateButton
                    title: "Update password"
                    loading: form.loading
                    color: Theme.accent
                    disabled: !form.canSubmit
                    Layout.topMargin: 10
                    onAction: form.submit()
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    AccountAlert {
        objectName: "changedAlert"
        title: "Password changed"
        visible: form.done
        onAccepted: {
            close()
            view.dismiss()
        }
    }
}
