import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// Each account form from the keyboard: Return in a field moves on to the next one, Return in
// the last one submits the form, and only while its button is enabled.
AccountTestCase {
    id: testCase
    name: "FormKeys"

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: Item {}
        }
    }

    Component { id: signupComponent; SignupView {} }
    Component { id: forgotComponent; ForgotPasswordView {} }
    Component { id: changeComponent; ChangePasswordView {} }
    Component { id: otpComponent; OtpView {} }

    function init() {
        Fixture.reset()
        Fixture.storeTokens("access-1", "refresh-1")
    }

    function test_returnWalksThenSubmits_data() {
        return [
            { tag: "sign-up", screen: signupComponent, properties: {}, path: "auth/signup",
              fields: [["fullNameField", "Asha Rao"], ["emailField", "asha@example.com"], ["phoneField", "+31 20 555"],
                       ["companyCodeField", "DEMO"], ["passwordField", "Secret-123"]] },
            { tag: "forgot password", screen: forgotComponent, properties: {}, path: "auth/forgot-password",
              fields: [["emailField", "asha@example.com"]] },
            { tag: "change password", screen: changeComponent, properties: {}, path: "auth/change-password",
              fields: [["currentField", "Old-pass1"], ["newPasswordField", "New-pass1"]] },
            { tag: "verification code", screen: otpComponent,
              properties: { email: "asha@example.com", purpose: OtpPurpose.verifyEmail }, path: "auth/verify-otp",
              fields: [["codeField", "123456"]] },
            { tag: "reset code", screen: otpComponent,
              properties: { email: "asha@example.com", purpose: OtpPurpose.resetPassword }, path: "auth/reset-password",
              fields: [["codeField", "123456"], ["newPasswordField", "New-pass1"]] }
        ]
    }

    function test_returnWalksThenSubmits(data) {
        Fixture.setFallback("POST", data.path, 400, JSON.stringify({ statusCode: 400, message: "No", error: "Bad Request" }))
        const stack = createTemporaryObject(stackComponent, testCase)
        tryVerify(() => stack.currentItem !== null)
        stack.push(data.screen, data.properties, StackView.Immediate)
        const view = stack.currentItem

        const fields = data.fields
        input(view, fields[0][0]).forceActiveFocus(Qt.TabFocusReason)
        // Return in an empty last field sends nothing: the button is disabled.
        for (let i = 0; i < fields.length; ++i) {
            verify(input(view, fields[i][0]).activeFocus, fields[i][0] + " has the keyboard")
            if (i === fields.length - 1) {
                keyClick(Qt.Key_Return)
                wait(50)
                compare(Fixture.count("POST", data.path), 0)
            }
            for (const ch of fields[i][1])
                keyClick(ch)
            keyClick(Qt.Key_Return)
        }
        tryVerify(() => Fixture.count("POST", data.path) === 1, 5000, "Return in the last field submits")
    }
}
