import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// Starts a password reset: asks for a code for the account's e-mail, shows the server's
// confirmation for a moment, then opens the code screen to set the new password.
FormScreen {
    id: view
    objectName: "forgotPasswordView"
    title: "Forgot password"
    backVisible: true
    firstField: emailField
    onBack: if (view.stack) view.stack.pop()
    // The sign-in screen's e-mail text, untrimmed.
    property string prefillEmail
    property alias form: form
    property T.StackView stack: T.StackView.view

    ForgotPasswordForm {
        id: form
        auth: AuthStore
        prefillEmail: view.prefillEmail
        onGoToResetChanged: if (goToReset) view.openReset()
    }

    // Each time the screen comes into view; closing the code screen brings it back.
    Component.onCompleted: form.prefill()
    StackView.onActivating: form.prefill()
    StackView.onActivated: form.goToReset = false

    Component {
        id: otpScreen
        OtpView { purpose: OtpPurpose.resetPassword }
    }

    function openReset() {
        if (stack)
            stack.push(otpScreen, { email: form.resetEmail })
    }

    BrandHeader {
        subtitle: "Reset your password"
        Layout.topMargin: 8
    }

    Card {
        spacing: 6

        Text {
            text: "Enter your account email. We'll send a 6-digit reset code."
            color: Theme.textSecondary
            font.pixelSize: Theme.textSize(13)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        FieldLabel { text: "Email" }
        OrvaneField {
            objectName: "emailField"
            id: emailField
            onAccepted: sendCodeButton.activate()
            placeholder: "you@company.com"
            accessibleName: "Email"
            text: form.email
            onTextChanged: form.email = text
            keyboard: Qt.ImhEmailCharactersOnly
            textContentType: "username"
            autocap: Qt.ImhNoAutoUppercase
        }
        InfoLine {
            objectName: "forgotInfo"
            visible: form.hasInfo
            message: form.info
        }
        InlineError {
            objectName: "forgotError"
            visible: form.hasError
            message: form.error
            Layout.topMargin: 6
        }
        PrimaryButton {
            objectName: "sendCodeButton"
            id: sendCodeButton
            title: "Send reset code"
            loading: form.loading
            color: Theme.accent
            disabled: !form.canSubmit
            Layout.topMargin: 10
            onAction: form.submit()
        }
    }
}
