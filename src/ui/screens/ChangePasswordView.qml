import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// Replaces the signed-in user's password; presented as a sheet over the profile and created
// fresh each time. A request still running when the sheet closes completes on its own.
FormScreen {
    id: view
    objectName: "changePasswordView"
    title: "Change password"
    margin: 18
    spacing: 16
    trailingSpace: 0
    firstField: currentField
    barItems: LinkButton {
        objectName: "cancelButton"
        label: "Cancel"
        textSize: 17
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        onClicked: view.dismiss()
        Accessible.role: Accessible.Button
    }
    property alias form: form
    // Asks whoever presents this sheet to close it.
    signal dismiss()

    ChangePasswordForm {
        id: form
    }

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
        PasswordHint {}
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
