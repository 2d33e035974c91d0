import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane
import "../screens"

// From the sign-in screen through every account screen against the server. A new account is
// created and its address verified with the e-mailed code; once an administrator approves it, it
// signs in. The demo employee resets a forgotten password with a code and signs in with the new
// one. Both sign out from the profile.
AccountTestCase {
    id: testCase
    name: "SignedOutJourney"

    readonly property string demoEmail: "demo@orvane.test"

    Component {
        id: rootComponent
        RootView {
            width: testCase.width
            height: testCase.height
        }
    }

    function settle(stack, objectName) {
        tryVerify(() => stack.currentItem && stack.currentItem.objectName === objectName && !stack.busy, 10000,
                  "showing " + objectName)
        return stack.currentItem
    }

    // Waits for the server's next e-mailed code to `email`, after `seen` earlier ones.
    function nextCode(email, seen) {
        tryVerify(() => Server.codeCount(email) > seen, 10000,
                  "no code was sent; the server said:\n" + Server.recentOutput())
        return Server.lastCode(email)
    }

    // The app at start, signed out: the root with the sign-in screen on its stack.
    function signedOutRoot() {
        compare(Server.error, "")
        const root = createTemporaryObject(rootComponent, testCase)
        if (AuthStore.phase === AuthPhase.loading)
            Server.bootstrap()
        tryCompare(AuthStore, "phase", AuthPhase.signedOut, 10000)
        tryVerify(() => findChild(root, "signedOutStack") !== null)
        return root
    }

    function signInAndOut(root, email, password, fullName, initials) {
        const stack = findChild(root, "signedOutStack")
        const login = settle(stack, "loginView")
        clearField(login, "emailField")
        typeInto(login, "emailField", email)
        clearField(login, "passwordField")
        typeInto(login, "passwordField", password)
        tap(login, "signInButton")
        tryCompare(AuthStore, "phase", AuthPhase.signedIn, 10000)

        // The profile tab shows the account; signing out needs the confirmation.
        tryVerify(() => findChild(root, "mainTabView") !== null, 10000)
        const tabs = findChild(root, "mainTabView")
        tabs.currentIndex = 3
        // The root's switch to the tabs is animated, and no tap lands before it has ended.
        tryCompare(tabs, "opacity", 1, 5000)
        const tab = control(tabs, "profileTab")
        tryVerify(() => tab.item !== null && tab.item.objectName === "profileView" && tab.item.visible, 10000)
        const profile = tab.item
        tryCompare(control(profile, "nameText"), "text", fullName, 10000)
        compare(control(profile, "emailText").text, email)
        compare(control(profile, "initials").text, initials)
        tap(profile, "signOutButton")
        const confirm = control(profile, "logoutConfirmation")
        tryVerify(() => confirm.opened)
        tap(confirm.contentItem, "confirmButton")
        tryCompare(AuthStore, "phase", AuthPhase.signedOut, 10000)
        tryVerify(() => findChild(root, "loginView") !== null, 10000)
    }

    function test_signUpVerifyAndSignIn() {
        const email = "journey@example.com"
        const root = signedOutRoot()
        const stack = findChild(root, "signedOutStack")
        const login = settle(stack, "loginView")

        // Sign up; the code screen gets the trimmed address.
        tap(login, "signupLink")
        const signup = settle(stack, "signupView")
        typeInto(signup, "fullNameField", "Journey Tester")
        typeInto(signup, "emailField", "  " + email + " ")
        typeInto(signup, "passwordField", "Journey-123")
        tap(signup, "createAccountButton")
        const otp = settle(stack, "otpView")
        compare(control(otp, "emailText").text, email)

        // Verify with the code the server sent; "OK" leads back to the sign-up screen.
        typeInto(otp, "codeField", nextCode(email, 0))
        tap(otp, "submitButton")
        const alert = control(otp, "doneAlert")
        tryVerify(() => alert.opened, 10000)
        compare(control(alert.contentItem, "alertTitle").text, "All set")
        tap(alert.contentItem, "alertOkButton")
        compare(settle(stack, "signupView"), signup)
        compare(input(signup, "fullNameField").text, "Journey Tester")
        tap(signup, "backButton")
        settle(stack, "loginView")

        // Verified and approved, the account can sign in.
        verify(Server.approve(email))
        signInAndOut(root, email, "Journey-123", "Journey Tester", "JT")
    }

    function test_forgotPasswordResetAndSignIn() {
        const root = signedOutRoot()
        const stack = findChild(root, "signedOutStack")
        const login = settle(stack, "loginView")

        // Forgot password from the sign-in screen, with the e-mail typed there.
        clearField(login, "emailField")
        typeInto(login, "emailField", demoEmail)
        tap(login, "forgotLink")
        const forgot = settle(stack, "forgotPasswordView")
        compare(input(forgot, "emailField").text, demoEmail)
        const codesSoFar = Server.codeCount(demoEmail)
        tap(forgot, "sendCodeButton")
        tryVerify(() => control(forgot, "forgotInfo").visible, 10000)
        compare(control(forgot, "forgotInfo").text, "If that email is registered, a code was sent.")

        // The code screen for the reset: the e-mailed code and the new password.
        const otp = settle(stack, "otpView")
        compare(otp.purpose, OtpPurpose.resetPassword)
        typeInto(otp, "codeField", nextCode(demoEmail, codesSoFar))
        typeInto(otp, "newPasswordField", "Renewed-456")
        tap(otp, "submitButton")
        const alert = control(otp, "doneAlert")
        tryVerify(() => alert.opened, 10000)
        compare(control(alert.contentItem, "alertMessage").text,
                "Password updated. You can now sign in with your new password.")
        tap(alert.contentItem, "alertOkButton")
        compare(settle(stack, "forgotPasswordView"), forgot)
        tap(forgot, "backButton")
        settle(stack, "loginView")

        signInAndOut(root, demoEmail, "Renewed-456", "Demo Employee", "DE")
    }
}
