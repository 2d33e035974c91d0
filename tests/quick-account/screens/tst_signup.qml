import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The sign-up screen from the sign-in screen's link: the enabling rule, the server's refusal,
// and a sign-up that lands on the code screen and comes back.
AccountTestCase {
    id: testCase
    name: "SignupView"

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: LoginView {}
        }
    }

    function openSignup() {
        const stack = createTemporaryObject(stackComponent, testCase)
        verify(stack)
        tryVerify(() => stack.currentItem !== null)
        tap(stack.currentItem, "signupLink")
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === "signupView" && !stack.busy)
        return stack
    }

    function init() {
        Fixture.reset()
    }

    function test_linkOpensEmptyFormWithDisabledButton() {
        const stack = openSignup()
        const view = stack.currentItem
        compare(control(view, "navigationBar").title, "Sign up")
        const button = control(view, "createAccountButton")
        accessible(button, Accessible.Button, "Create account")
        for (const name of ["fullNameField", "emailField", "phoneField", "companyCodeField", "passwordField"])
            compare(input(view, name).text, "", name)
        compare(input(view, "fullNameField").Accessible.name, "Full name")
        verify(!button.enabled)
        typeInto(view, "phoneField", "+92 300 1234567")
        typeInto(view, "companyCodeField", "DEMO")
        verify(!button.enabled)
        typeInto(view, "fullNameField", "Asha Rao")
        typeInto(view, "emailField", "asha@example.com")
        verify(!button.enabled)
        typeInto(view, "passwordField", "x")
        verify(button.enabled)
        compare(button.background.opacity, 1)
    }

    function test_refusalShowsServerMessageAndKeepsFields() {
        Fixture.enqueue("POST", "auth/signup", 409,
                        JSON.stringify({ statusCode: 409, message: "Email is already registered", error: "Conflict" }))
        const stack = openSignup()
        const view = stack.currentItem
        typeInto(view, "fullNameField", "Asha Rao")
        typeInto(view, "emailField", "asha@example.com")
        typeInto(view, "passwordField", "short")
        tap(view, "createAccountButton")
        const error = control(view, "signupError")
        tryVerify(() => error.visible)
        compare(error.message, "Email is already registered")
        compare(stack.currentItem, view)
        compare(input(view, "passwordField").text, "short")
    }

    function test_signupOpensCodeScreenAndComesBack() {
        Fixture.enqueue("POST", "auth/signup", 201,
                        JSON.stringify({ message: "Account created", status: "PENDING", emailVerified: false }), 300)
        const stack = openSignup()
        const view = stack.currentItem
        typeInto(view, "fullNameField", "Asha Rao")
        typeInto(view, "emailField", "  asha@example.com ")
        typeInto(view, "passwordField", "Secret123")
        const button = control(view, "createAccountButton")
        tap(view, "createAccountButton")
        tryVerify(() => button.loading)
        verify(!button.enabled)

        tryVerify(() => stack.currentItem.objectName === "otpView" && !stack.busy, 5000)
        const otp = stack.currentItem
        compare(otp.email, "asha@example.com")
        compare(otp.purpose, OtpPurpose.verifyEmail)
        compare(control(otp, "navigationBar").title, "Verify email")
        compare(control(otp, "emailText").text, "asha@example.com")
        verify(!button.loading)
        const body = Fixture.lastBody("POST", "auth/signup")
        compare(body.email, "asha@example.com")
        verify(!("phone" in body))
        verify(!("instituteCode" in body))

        tap(otp, "backButton")
        tryVerify(() => stack.currentItem === view && !stack.busy)
        verify(!view.form.goToOtp)
        compare(input(view, "emailField").text, "  asha@example.com ")
        compare(input(view, "fullNameField").text, "Asha Rao")

        tap(view, "backButton")
        tryVerify(() => stack.depth === 1 && stack.currentItem.objectName === "loginView" && !stack.busy)
    }
}
