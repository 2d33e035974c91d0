import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// The six-digit code from the e-mail: verifies a new account's address, or sets a new password
// after a reset request, as the caller's purpose says. On success an alert tells what happens
// next and "OK" closes the screen.
FormScreen {
    id: view
    objectName: "otpView"
    title: form.title
    backVisible: true
    firstField: codeField
    onBack: view.dismiss()
    // Given by the caller: the address the code went to, exactly as handed over, and the flow
    // (OtpPurpose.verifyEmail or OtpPurpose.resetPassword), held as the form's typed purpose.
    property string email
    property alias purpose: form.purpose
    property alias form: form
    property T.StackView stack: T.StackView.view
    readonly property bool resetting: form.resetting

    OtpForm {
        id: form
        auth: AuthStore
        email: view.email
    }

    // Closes this screen: back to the one that opened it.
    function dismiss() {
        if (!stack)
            return
        const below = view.StackView.index > 0 ? stack.get(view.StackView.index - 1) : null
        if (below)
            stack.pop(below)
        else
            stack.pop()
    }

    BrandHeader {
        subtitle: form.subtitle
        Layout.topMargin: 8
    }

    Card {
        spacing: 6

        Text {
            text: "We sent a 6-digit code to"
            color: Theme.textSecondary
            font.pixelSize: Theme.textSize(13)
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "emailText"
            text: form.email
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.textSize(14)
            font.weight: Font.DemiBold
            wrapMode: Text.WrapAnywhere
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        FieldLabel { text: "Verification code" }
        OrvaneField {
            objectName: "codeField"
            id: codeField
            onAccepted: view.resetting ? newPasswordField.takeFocus() : submitButton.activate()
            placeholder: "123456"
            accessibleName: "Verification code"
            // Every change runs the code filter; what it drops disappears from the field.
            text: form.code
            onTextChanged: form.code = text
            keyboard: Qt.ImhDigitsOnly
            textContentType: "oneTimeCode"
            autocap: Qt.ImhNoAutoUppercase
        }
        FieldLabel {
            visible: view.resetting
            text: "New password"
            Layout.topMargin: 6
        }
        OrvaneField {
            objectName: "newPasswordField"
            id: newPasswordField
            onAccepted: submitButton.activate()
            visible: view.resetting
            placeholder: "New password"
            accessibleName: "New password"
            text: form.newPassword
            onTextChanged: form.newPassword = text
            secure: true
            textContentType: "newPassword"
            autocap: Qt.ImhNoAutoUppercase
        }
        InfoLine {
            objectName: "otpInfo"
            visible: form.hasInfo
            message: form.info
        }
        InlineError {
            objectName: "otpError"
            visible: form.hasError
            message: form.error
            Layout.topMargin: 6
        }
        PrimaryButton {
            objectName: "submitButton"
            id: submitButton
            title: form.submitTitle
            loading: form.loading
            color: Theme.accent
            disabled: !form.canSubmit
            Layout.topMargin: 10
            onAction: form.submit()
        }
        LinkButton {
            objectName: "resendButton"
            label: form.resendText
            color: form.canResend ? Theme.accent : Theme.textMuted
            enabled: form.canResend
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            onClicked: form.resend()
            Accessible.role: Accessible.Button
        }
    }

    AccountAlert {
        id: doneAlert
        objectName: "doneAlert"
        title: "All set"
        message: form.doneMessage
        visible: form.done
        onAccepted: {
            close()
            view.dismiss()
        }
    }
}
