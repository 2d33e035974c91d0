import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// A new employee's account: name, e-mail, optional phone and company code, password. Once the
// server has accepted it, the code screen opens on top to verify the address.
FormScreen {
    id: view
    objectName: "signupView"
    title: "Sign up"
    backVisible: true
    firstField: fullNameField
    onBack: if (view.stack) view.stack.pop()
    property alias form: form
    // The stack this screen lives in; the code screen is pushed onto it.
    property T.StackView stack: T.StackView.view

    SignupForm {
        id: form
        auth: AuthStore
        onGoToOtpChanged: if (goToOtp) view.openOtp()
    }

    // Back from the code screen: this screen shows again with its fields as they were.
    StackView.onActivated: form.goToOtp = false

    Component {
        id: otpScreen
        OtpView { purpose: OtpPurpose.verifyEmail }
    }

    function openOtp() {
        if (stack)
            stack.push(otpScreen, { email: form.otpEmail })
    }

    BrandHeader {
        subtitle: "Create your employee account"
        Layout.topMargin: 8
    }

    Card {
        spacing: 6

        FieldLabel { text: "Full name" }
        OrvaneField {
            objectName: "fullNameField"
            id: fullNameField
            onAccepted: emailField.takeFocus()
            placeholder: "Jane Cooper"
            accessibleName: "Full name"
            text: form.fullName
            onTextChanged: form.fullName = text
            textContentType: "name"
            autocap: Qt.ImhNone
        }
        FieldLabel { text: "Email"; Layout.topMargin: 6 }
        OrvaneField {
            objectName: "emailField"
            id: emailField
            onAccepted: phoneField.takeFocus()
            placeholder: "you@company.com"
            accessibleName: "Email"
            text: form.email
            onTextChanged: form.email = text
            keyboard: Qt.ImhEmailCharactersOnly
            textContentType: "username"
            autocap: Qt.ImhNoAutoUppercase
        }
        FieldLabel { text: "Phone (optional)"; Layout.topMargin: 6 }
        OrvaneField {
            objectName: "phoneField"
            id: phoneField
            onAccepted: companyCodeField.takeFocus()
            placeholder: "+92 300 0000000"
            accessibleName: "Phone (optional)"
            text: form.phone
            onTextChanged: form.phone = text
            keyboard: Qt.ImhDialableCharactersOnly
            textContentType: "telephoneNumber"
            autocap: Qt.ImhNoAutoUppercase
        }
        FieldLabel { text: "Company code (optional)"; Layout.topMargin: 6 }
        OrvaneField {
            objectName: "companyCodeField"
            id: companyCodeField
            onAccepted: passwordField.takeFocus()
            placeholder: "e.g. DEMO"
            accessibleName: "Company code (optional)"
            text: form.companyCode
            onTextChanged: form.companyCode = text
            autocap: Qt.ImhPreferUppercase
        }
        FieldLabel { text: "Password"; Layout.topMargin: 6 }
        OrvaneField {
            objectName: "passwordField"
            id: passwordField
            onAccepted: createAccountButton.activate()
            placeholder: "Create a password"
            accessibleName: "Password"
            text: form.password
            onTextChanged: form.password = text
            secure: true
            textContentType: "newPassword"
            autocap: Qt.ImhNoAutoUppercase
        }
        PasswordHint {}
        InlineError {
            objectName: "signupError"
            visible: form.hasError
            message: form.error
            Layout.topMargin: 6
        }
        PrimaryButton {
            objectName: "createAccountButton"
            id: createAccountButton
            title: "Create account"
            loading: form.loading
            color: Theme.accent
            disabled: !form.canSubmit
            Layout.topMargin: 10
            onAction: form.submit()
        }
    }
}
