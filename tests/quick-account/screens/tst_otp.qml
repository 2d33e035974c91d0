import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The code screen as its callers open it: the code filter while typing, the enabling rule by
// purpose, the resend countdown, the server's refusal and the "All set" alert that closes it.
AccountTestCase {
    id: testCase
    name: "OtpView"

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: Item { objectName: "opener" }
        }
    }
    Component {
        id: otpComponent
        OtpView {}
    }

    // Opens the code screen on top of another one, as the sign-in, sign-up and forgot-password
    // screens do.
    function openOtp(email, purpose) {
        const stack = createTemporaryObject(stackComponent, testCase)
        verify(stack)
        tryVerify(() => stack.currentItem !== null)
        stack.push(otpComponent, { email: email, purpose: purpose })
        tryVerify(() => stack.currentItem.objectName === "otpView" && !stack.busy)
        return stack
    }

    function init() {
        Fixture.reset()
    }

    Component {
        id: signInStack
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: LoginView {}
        }
    }

    // After a refusal for an unverified address the sign-in screen's link opens this screen with
    // the e-mail as typed there; "OK" after verifying leads back to the sign-in screen.
    function test_openedFromSignInLink() {
        Fixture.enqueue("POST", "auth/login", 403, JSON.stringify({ statusCode: 403, message: "Verify your email first", error: "EMAIL_NOT_VERIFIED" }))
        Fixture.enqueue("POST", "auth/verify-otp", 200, JSON.stringify({ message: "Email verified" }))
        const stack = createTemporaryObject(signInStack, testCase)
        tryVerify(() => stack.currentItem !== null)
        const login = stack.currentItem
        typeInto(login, "emailField", " asha@example.com ")
        typeInto(login, "passwordField", "Secret123")
        tap(login, "signInButton")
        tap(login, "verifyLink")
        tryVerify(() => stack.currentItem.objectName === "otpView" && !stack.busy)
        const view = stack.currentItem
        compare(view.email, " asha@example.com ")
        compare(view.purpose, OtpPurpose.verifyEmail)
        compare(control(view, "navigationBar").title, "Verify email")
        typeInto(view, "codeField", "123456")
        tap(view, "submitButton")
        const alert = control(view, "doneAlert")
        tryVerify(() => alert.opened, 5000)
        compare(Fixture.lastBody("POST", "auth/verify-otp").email, " asha@example.com ")
        tap(alert.contentItem, "alertOkButton")
        tryVerify(() => stack.depth === 1 && stack.currentItem === login && !stack.busy)
    }

    function test_codeFilterWhileTyping() {
        const view = openOtp("asha@example.com", OtpPurpose.verifyEmail).currentItem
        typeInto(view, "codeField", "12a4")
        compare(input(view, "codeField").text, "124")
        clearField(view, "codeField")
        typeInto(view, "codeField", "1234567")
        compare(input(view, "codeField").text, "123456")
        compare(view.form.code, "123456")
        // A paste of separated digits keeps the digits among its first six characters.
        clearField(view, "codeField")
        input(view, "codeField").insert(0, "12-34-56")
        compare(input(view, "codeField").text, "1234")
    }

    function test_verifyShowsAlertAndReturnsToOpener() {
        Fixture.enqueue("POST", "auth/verify-otp", 200, JSON.stringify({ message: "Email verified", emailVerified: true }), 200)
        const stack = openOtp(" asha@example.com", OtpPurpose.verifyEmail)
        const view = stack.currentItem
        compare(control(view, "navigationBar").title, "Verify email")
        compare(control(view, "emailText").text, " asha@example.com")
        verify(!control(view, "newPasswordField").visible)
        const button = control(view, "submitButton")
        accessible(button, Accessible.Button, "Verify")
        typeInto(view, "codeField", "12345")
        verify(!button.enabled)
        typeInto(view, "codeField", "6")
        verify(button.enabled)
        tap(view, "submitButton")
        tryVerify(() => button.loading)

        const alert = control(view, "doneAlert")
        tryVerify(() => alert.opened, 5000)
        compare(control(alert.contentItem, "alertTitle").text, "All set")
        compare(control(alert.contentItem, "alertMessage").text,
                "Email verified. Your account is pending admin approval \u2014 you'll be able to sign in once approved.")
        compare(Fixture.lastBody("POST", "auth/verify-otp").email, " asha@example.com")
        compare(Fixture.lastBody("POST", "auth/verify-otp").code, "123456")
        accessible(control(alert.contentItem, "alertOkButton"), Accessible.Button, "OK")
        tap(alert.contentItem, "alertOkButton")
        tryVerify(() => stack.depth === 1 && stack.currentItem.objectName === "opener" && !stack.busy)
    }

    function test_resetNeedsPasswordAndReturnsToOpener() {
        Fixture.enqueue("POST", "auth/reset-password", 200, JSON.stringify({ message: "Password updated" }))
        const stack = openOtp("asha@example.com", OtpPurpose.resetPassword)
        const view = stack.currentItem
        compare(control(view, "navigationBar").title, "Reset password")
        const button = control(view, "submitButton")
        accessible(button, Accessible.Button, "Reset password")
        verify(control(view, "newPasswordField").visible)
        typeInto(view, "codeField", "654321")
        verify(!button.enabled)
        typeInto(view, "newPasswordField", "New-pass1 ")
        verify(button.enabled)
        tap(view, "submitButton")
        const alert = control(view, "doneAlert")
        tryVerify(() => alert.opened, 5000)
        compare(control(alert.contentItem, "alertMessage").text,
                "Password updated. You can now sign in with your new password.")
        const body = Fixture.lastBody("POST", "auth/reset-password")
        compare(body.email, "asha@example.com")
        compare(body.code, "654321")
        compare(body.newPassword, "New-pass1 ")
        tap(alert.contentItem, "alertOkButton")
        tryVerify(() => stack.depth === 1 && !stack.busy)
    }

    function test_refusalKeepsCode() {
        Fixture.enqueue("POST", "auth/verify-otp", 400,
                        JSON.stringify({ statusCode: 400, message: "Invalid or expired code", error: "Bad Request" }))
        const stack = openOtp("asha@example.com", OtpPurpose.verifyEmail)
        const view = stack.currentItem
        typeInto(view, "codeField", "000000")
        tap(view, "submitButton")
        const error = control(view, "otpError")
        tryVerify(() => error.visible)
        compare(error.message, "Invalid or expired code")
        compare(input(view, "codeField").text, "000000")
        verify(!control(view, "doneAlert").opened)
        compare(stack.currentItem, view)
    }

    function test_resendCountdown() {
        Fixture.enqueue("POST", "auth/resend-otp", 200, JSON.stringify({ emailVerified: false }))
        const view = openOtp("asha@example.com", OtpPurpose.verifyEmail).currentItem
        view.form.autoTick = false
        const resend = control(view, "resendButton")
        accessible(resend, Accessible.Button, "Resend code")
        compare(resend.label, "Resend code")
        compare(resend.color, Theme.accent)
        verify(resend.enabled)
        tap(view, "resendButton")
        const info = control(view, "otpInfo")
        tryVerify(() => info.visible)
        compare(info.text, "A new code was sent.")
        compare(info.color, Theme.success)
        compare(resend.label, "Resend code in 60s")
        compare(resend.color, Theme.textMuted)
        verify(!resend.enabled)
        mouseClick(resend)
        wait(50)
        compare(Fixture.count("POST", "auth/resend-otp"), 1)
        for (let left = 59; left >= 1; --left) {
            view.form.countdownStep()
            compare(resend.label, "Resend code in " + left + "s")
        }
        view.form.countdownStep()
        compare(resend.label, "Resend code")
        verify(resend.enabled)
        compare(resend.color, Theme.accent)
    }

    function test_backClosesScreen() {
        const stack = openOtp("asha@example.com", OtpPurpose.verifyEmail)
        tap(stack.currentItem, "backButton")
        tryVerify(() => stack.depth === 1 && !stack.busy)
    }
}
