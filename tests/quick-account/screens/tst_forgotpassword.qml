import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The forgot-password screen from the sign-in screen's link: the prefill, the confirmation and
// the pause with the spinner, the code screen for the reset and the way back.
AccountTestCase {
    id: testCase
    name: "ForgotPasswordView"

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: LoginView {}
        }
    }

    function openForgot(loginEmail) {
        const stack = createTemporaryObject(stackComponent, testCase)
        verify(stack)
        tryVerify(() => stack.currentItem !== null)
        if (loginEmail.length > 0)
            typeInto(stack.currentItem, "emailField", loginEmail)
        tap(stack.currentItem, "forgotLink")
        tryVerify(() => stack.currentItem.objectName === "forgotPasswordView" && !stack.busy)
        return stack
    }

    function init() {
        Fixture.reset()
    }

    function test_prefillFromSignIn() {
        const view = openForgot(" asha@example.com ").currentItem
        compare(control(view, "navigationBar").title, "Forgot password")
        compare(input(view, "emailField").text, " asha@example.com ")
        const button = control(view, "sendCodeButton")
        accessible(button, Accessible.Button, "Send reset code")
        verify(button.enabled)
    }

    function test_emptySignInFieldLeavesButtonDisabled() {
        const view = openForgot("").currentItem
        compare(input(view, "emailField").text, "")
        verify(!control(view, "sendCodeButton").enabled)
        typeInto(view, "emailField", " ")
        verify(control(view, "sendCodeButton").enabled)
    }

    function test_sendConfirmsPausesAndOpensReset() {
        Fixture.enqueue("POST", "auth/forgot-password", 200, JSON.stringify({ demoCode: "123456" }))
        const stack = openForgot("  asha@example.com")
        const view = stack.currentItem
        const button = control(view, "sendCodeButton")
        tap(view, "sendCodeButton")
        const info = control(view, "forgotInfo")
        tryVerify(() => info.visible)
        compare(info.text, "If that email is registered, a code was sent.")
        compare(info.color, Theme.success)
        // The pause: the confirmation shows under a spinner that takes no taps.
        verify(button.loading)
        verify(!button.enabled)
        compare(stack.currentItem, view)
        mouseClick(button)

        tryVerify(() => stack.currentItem.objectName === "otpView" && !stack.busy, 5000)
        compare(Fixture.count("POST", "auth/forgot-password"), 1)
        compare(Fixture.lastBody("POST", "auth/forgot-password").email, "asha@example.com")
        const otp = stack.currentItem
        compare(otp.email, "asha@example.com")
        compare(otp.purpose, OtpPurpose.resetPassword)
        compare(control(otp, "navigationBar").title, "Reset password")
        verify(control(otp, "newPasswordField").visible)

        // Back: the sent e-mail and the confirmation are still in place.
        tap(otp, "backButton")
        tryVerify(() => stack.currentItem === view && !stack.busy)
        verify(!view.form.goToReset)
        compare(input(view, "emailField").text, "  asha@example.com")
        verify(info.visible)
        verify(!button.loading)
        tap(view, "backButton")
        tryVerify(() => stack.depth === 1 && !stack.busy)
    }

    function test_refusalShowsMessageAndStays() {
        Fixture.enqueue("POST", "auth/forgot-password", 400,
                        JSON.stringify({ statusCode: 400, message: "email must be an email", error: "Bad Request" }))
        const stack = openForgot("asha")
        const view = stack.currentItem
        tap(view, "sendCodeButton")
        const error = control(view, "forgotError")
        tryVerify(() => error.visible)
        compare(error.message, "email must be an email")
        verify(!control(view, "forgotInfo").visible)
        wait(700)
        compare(stack.currentItem, view)
        compare(input(view, "emailField").text, "asha")
    }
}
