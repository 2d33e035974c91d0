import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// What each field tells the on-screen keyboard: the e-mail layout for addresses, digits for the
// code, and for every password: sensitive (kept out of the keyboard's memory), no suggestions,
// hidden while masked.
AccountTestCase {
    id: testCase
    name: "InputHints"

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: Item {}
        }
    }

    Component { id: loginComponent; LoginView {} }
    Component { id: signupComponent; SignupView {} }
    Component { id: forgotComponent; ForgotPasswordView {} }
    Component { id: changeComponent; ChangePasswordView {} }
    Component { id: otpComponent; OtpView {} }

    readonly property int secret: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
    readonly property int plain: Qt.ImhNoPredictiveText

    function test_hints_data() {
        const reset = { email: "asha@example.com", purpose: OtpPurpose.resetPassword }
        return [
            { tag: "sign-in e-mail", screen: loginComponent, field: "emailField", has: Qt.ImhEmailCharactersOnly | plain, not: Qt.ImhSensitiveData },
            { tag: "sign-in password", screen: loginComponent, field: "passwordField", has: secret },
            { tag: "sign-up name", screen: signupComponent, field: "fullNameField", has: plain, not: Qt.ImhSensitiveData | Qt.ImhEmailCharactersOnly },
            { tag: "sign-up e-mail", screen: signupComponent, field: "emailField", has: Qt.ImhEmailCharactersOnly | plain },
            { tag: "sign-up phone", screen: signupComponent, field: "phoneField", has: Qt.ImhDialableCharactersOnly },
            { tag: "sign-up password", screen: signupComponent, field: "passwordField", has: secret },
            { tag: "forgot-password e-mail", screen: forgotComponent, field: "emailField", has: Qt.ImhEmailCharactersOnly | plain },
            { tag: "code", screen: otpComponent, properties: reset, field: "codeField", has: Qt.ImhDigitsOnly | plain, not: Qt.ImhSensitiveData },
            { tag: "reset's new password", screen: otpComponent, properties: reset, field: "newPasswordField", has: secret },
            { tag: "current password", screen: changeComponent, field: "currentField", has: secret },
            { tag: "new password", screen: changeComponent, field: "newPasswordField", has: secret }
        ]
    }

    function test_hints(data) {
        Fixture.reset()
        const stack = createTemporaryObject(stackComponent, testCase)
        tryVerify(() => stack.currentItem !== null)
        stack.push(data.screen, data.properties || {}, StackView.Immediate)
        const field = control(stack.currentItem, data.field)
        const hints = field.input.inputMethodHints
        compare(hints & data.has, data.has, "hints " + hints.toString(16))
        compare(hints & (data.not || 0), 0, "hints " + hints.toString(16))
        if (!field.secure)
            return
        // Shown in clear, the text is no longer hidden, but still sensitive and unsuggested.
        mouseClick(control(field, "revealButton"))
        tryVerify(() => field.reveal)
        const shown = field.input.inputMethodHints
        compare(shown & Qt.ImhHiddenText, 0)
        compare(shown & (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText), Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
    }
}
