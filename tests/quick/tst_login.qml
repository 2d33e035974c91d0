import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The sign-in screen: typing, the enabling rule, the server's refusals and a sign-in.
TestCase {
    id: testCase
    name: "LoginView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: stackComponent
        StackView {
            width: 390
            height: 844
            initialItem: LoginView {}
        }
    }

    function makeLogin() {
        const stack = createTemporaryObject(stackComponent, testCase)
        verify(stack)
        tryVerify(() => stack.currentItem !== null)
        return stack.currentItem
    }

    function field(view, name) {
        const f = findChild(view, name)
        verify(f, name)
        return f
    }

    function typeInto(view, name, text) {
        const input = findChild(field(view, name), "input")
        mouseClick(input)
        tryVerify(() => input.activeFocus)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
        compare(input.text, text)
    }

    function tap(view, name) {
        const item = findChild(view, name)
        verify(item, name)
        verify(item.visible, name + " is visible")
        mouseClick(item)
    }

    function init() {
        Fixture.reset()
    }

    function test_buttonNeedsBothFields() {
        const view = makeLogin()
        const button = findChild(view, "signInButton")
        verify(!button.enabled)
        typeInto(view, "emailField", "asha@example.com")
        verify(!button.enabled)
        typeInto(view, "passwordField", "x")
        verify(button.enabled)
        compare(button.background.opacity, 1)
    }

    function test_refusalShowsServerMessageAndKeepsFields() {
        Fixture.enqueue("POST", "auth/login", 401,
                        JSON.stringify({ statusCode: 401, message: "Invalid email or password", error: "INVALID_CREDENTIALS" }))
        const view = makeLogin()
        typeInto(view, "emailField", "asha@example.com")
        typeInto(view, "passwordField", "wrong-pass")
        tap(view, "signInButton")
        const error = findChild(view, "loginError")
        tryVerify(() => error.visible)
        compare(error.message, "Invalid email or password")
        verify(!findChild(view, "verifyLink").visible)
        compare(findChild(field(view, "emailField"), "input").text, "asha@example.com")
        compare(findChild(field(view, "passwordField"), "input").text, "wrong-pass")
        compare(AuthStore.phase, AuthPhase.loading)
    }

    function test_unverifiedShowsOrangeLink() {
        Fixture.enqueue("POST", "auth/login", 403,
                        JSON.stringify({ statusCode: 403, message: "Please verify your email first", error: "EMAIL_NOT_VERIFIED" }))
        const view = makeLogin()
        typeInto(view, "emailField", "new@example.com")
        typeInto(view, "passwordField", "Secret-123")
        tap(view, "signInButton")
        const link = findChild(view, "verifyLink")
        tryVerify(() => link.visible)
        compare(link.label, "Enter verification code")
        compare(link.color, Theme.warning)
        compare(findChild(view, "loginError").message, "Please verify your email first")
    }

    function test_spinnerWhileSigningInThenSignedIn() {
        Fixture.enqueue("POST", "auth/login", 200, JSON.stringify({
            accessToken: "a", refreshToken: "r",
            user: { id: "u-1", fullName: "Asha Rao", email: "asha@example.com", role: "EMPLOYEE", status: "APPROVED" }
        }), 300)
        const view = makeLogin()
        typeInto(view, "emailField", "  asha@example.com ")
        typeInto(view, "passwordField", " pw ")
        const button = findChild(view, "signInButton")
        tap(view, "signInButton")
        tryVerify(() => button.loading)
        verify(!button.enabled)
        compare(button.background.opacity, 0.5)
        mouseClick(button)
        tryCompare(AuthStore, "phase", AuthPhase.signedIn)
        tryVerify(() => !button.loading)
        compare(Fixture.count("POST", "auth/login"), 1)
        compare(Fixture.lastBody("POST", "auth/login").email, "asha@example.com")
        compare(Fixture.lastBody("POST", "auth/login").password, " pw ")
        AuthStore.logout()
    }

    function test_linksPushTheAccountScreens() {
        const view = makeLogin()
        const stack = view.StackView.view
        typeInto(view, "emailField", " asha@example.com ")
        tap(view, "forgotLink")
        tryCompare(stack, "depth", 2)
        tryVerify(() => !stack.busy)
        verify(String(stack.currentItem).indexOf("ForgotPasswordView") === 0, String(stack.currentItem))
        compare(stack.currentItem.prefillEmail, " asha@example.com ")
        stack.pop(null, StackView.Immediate)

        tap(view, "signupLink")
        tryCompare(stack, "depth", 2)
        tryVerify(() => !stack.busy)
        verify(String(stack.currentItem).indexOf("SignupView") === 0, String(stack.currentItem))
        stack.pop(null, StackView.Immediate)

        Fixture.enqueue("POST", "auth/login", 403,
                        JSON.stringify({ statusCode: 403, message: "Verify first", error: "EMAIL_NOT_VERIFIED" }))
        typeInto(view, "passwordField", "Secret-123")
        tap(view, "signInButton")
        tryVerify(() => findChild(view, "verifyLink").visible)
        tap(view, "verifyLink")
        tryCompare(stack, "depth", 2)
        tryVerify(() => !stack.busy)
        verify(String(stack.currentItem).indexOf("OtpView") === 0, String(stack.currentItem))
        compare(stack.currentItem.email, " asha@example.com ")
        compare(stack.currentItem.purpose, OtpPurpose.verifyEmail)
    }

    function test_revealKeepsText() {
        const view = makeLogin()
        typeInto(view, "passwordField", "abc")
        const pw = field(view, "passwordField")
        const input = findChild(pw, "input")
        const eye = findChild(pw, "revealButton")
        verify(eye.visible)
        verify(!findChild(field(view, "emailField"), "revealButton").visible)
        compare(input.echoMode, TextInput.Password)
        compare(eye.Accessible.name, "Show password")
        mouseClick(eye)
        compare(input.echoMode, TextInput.Normal)
        compare(eye.Accessible.name, "Hide password")
        compare(input.text, "abc")
        mouseClick(eye)
        compare(input.echoMode, TextInput.Password)
        compare(input.text, "abc")
    }
}
