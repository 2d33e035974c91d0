import QtQuick
import QtTest
import Orvane

// Not a test: renders the account screens in their telling states with fixed data and saves
// PNGs to Fixture.screenshotDir. Run by scripts/screenshots.
TestCase {
    id: testCase
    name: "AccountScreenshots"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: rootComponent
        RootView { anchors.fill: parent }
    }

    Component {
        id: bareProfile
        ProfileView {
            anchors.fill: parent
            z: 10
        }
    }

    property var root

    function error(status, message) {
        return JSON.stringify({ statusCode: status, message: message, error: "Bad Request" })
    }

    // The whole window, so that alerts, confirmations and sheets above the screens are in it.
    // `holds`, when given, is the state the picture is of: it has to be reached, and still hold
    // once the picture is taken, or the run fails instead of writing a wrong picture.
    function shoot(name, holds) {
        tryVerify(() => !root.busy)
        if (holds)
            tryVerify(holds, 5000, name + ": the state was not reached")
        wait(450)
        if (holds)
            verify(holds(), name + ": the state was left before the picture")
        const image = grabImage(root.Window.contentItem)
        if (holds)
            verify(holds(), name + ": the state was left while taking the picture")
        image.save(Fixture.screenshotDir + "/" + name + ".png")
    }

    function control(item, name) {
        const c = findChild(item, name)
        verify(c, name)
        return c
    }

    function typeInto(view, name, text) {
        const input = findChild(control(view, name), "input")
        mouseClick(input)
        tryVerify(() => input.activeFocus)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function tap(view, name) {
        const c = control(view, name)
        tryVerify(() => c.visible)
        mouseClick(c)
    }

    function stack() {
        return root.current
    }

    function settle(objectName) {
        tryVerify(() => stack().currentItem.objectName === objectName && !stack().busy, 8000)
        // Leave no field focused, so that no cursor blinks into a picture.
        stack().currentItem.forceActiveFocus()
        return stack().currentItem
    }

    function signedOut() {
        AuthStore.logout()
        tryVerify(() => root.current && root.current.objectName === "signedOutStack")
        return settle("loginView")
    }

    function profileWith(user) {
        Fixture.reset()
        Fixture.setFallback("GET", "auth/me", 200, JSON.stringify(user))
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")
        Fixture.signIn(user.fullName)
        tryVerify(() => root.current.objectName === "mainTabView")
        tryVerify(() => !root.busy)
        mouseClick(findChild(root.current, "tab_Profile"))
        const tab = control(root.current, "profileTab")
        tryVerify(() => tab.item && tab.item.presenter.email === user.email)
        return tab.item
    }

    function test_capture() {
        verify(Fixture.screenshotDir.length > 0, "set ORVANE_SCREENSHOT_DIR")
        Fixture.reset()
        Fixture.clearTokens()
        root = createTemporaryObject(rootComponent, testCase)
        Fixture.bootstrap()
        let login = signedOut()

        // Sign-up: empty, filled, refused; then the code screen it opens.
        tap(login, "signupLink")
        let signup = settle("signupView")
        shoot("20-sign-up-empty", () => stack().currentItem === signup && signup.form.fullName === "")
        typeInto(signup, "fullNameField", "Asha Rao")
        typeInto(signup, "emailField", "asha@example.com")
        typeInto(signup, "phoneField", "+92 300 1234567")
        typeInto(signup, "companyCodeField", "DEMO")
        typeInto(signup, "passwordField", "Secret123")
        signup.forceActiveFocus()
        shoot("21-sign-up-filled", () => signup.form.password === "Secret123" && signup.form.companyCode === "DEMO")
        Fixture.enqueue("POST", "auth/signup", 409, error(409, "An account with this email already exists."))
        tap(signup, "createAccountButton")
        tryVerify(() => control(signup, "signupError").visible)
        shoot("22-sign-up-refused", () => control(signup, "signupError").visible)
        // The answer is held back so that the picture shows the request under way.
        Fixture.enqueue("POST", "auth/signup", 201, JSON.stringify({ message: "Account created.", status: "PENDING" }), 4000)
        tap(signup, "createAccountButton")
        const create = control(signup, "createAccountButton")
        shoot("51-sign-up-submitting", () => create.loading && !control(signup, "signupError").visible
              && stack().currentItem === signup)
        let otp = settle("otpView")
        shoot("23-code-verify-empty", () => otp.form.code === "" && otp.form.canResend)

        // Code entry: a resend and its countdown, a refusal, the "All set" alert.
        otp.form.autoTick = false
        Fixture.enqueue("POST", "auth/resend-otp", 200, JSON.stringify({ message: "A new code is on its way." }))
        tap(otp, "resendButton")
        tryVerify(() => control(otp, "otpInfo").visible)
        for (let i = 0; i < 18; ++i)
            otp.form.countdownStep()
        typeInto(otp, "codeField", "4821")
        otp.forceActiveFocus()
        shoot("24-code-resend-countdown", () => control(otp, "otpInfo").visible && otp.form.resendIn === 42)
        typeInto(otp, "codeField", "93")
        Fixture.enqueue("POST", "auth/verify-otp", 400, error(400, "That code is not valid. Check the latest email or ask for a new code."))
        tap(otp, "submitButton")
        tryVerify(() => control(otp, "otpError").visible)
        otp.forceActiveFocus()
        shoot("25-code-refused", () => control(otp, "otpError").visible)
        Fixture.enqueue("POST", "auth/verify-otp", 200, JSON.stringify({ message: "Email verified.", emailVerified: true }))
        tap(otp, "submitButton")
        tryVerify(() => control(otp, "doneAlert").opened)
        shoot("26-code-all-set", () => control(otp, "doneAlert").opened)
        tap(control(otp, "doneAlert").contentItem, "alertOkButton")
        signup = settle("signupView")
        tap(signup, "backButton")
        login = settle("loginView")

        // Forgot password: prefilled from the sign-in screen, the confirmation during the pause,
        // then the code screen for the new password.
        typeInto(login, "emailField", "asha@example.com")
        tap(login, "forgotLink")
        let forgot = settle("forgotPasswordView")
        shoot("27-forgot-password", () => forgot.form.email === "asha@example.com")
        Fixture.enqueue("POST", "auth/forgot-password", 429, error(429, "Too many code requests. Try again in 15 minutes."))
        tap(forgot, "sendCodeButton")
        tryVerify(() => control(forgot, "forgotError").visible)
        forgot.forceActiveFocus()
        shoot("52-forgot-password-refused", () => control(forgot, "forgotError").visible
              && !control(forgot, "forgotInfo").visible && stack().currentItem === forgot)
        Fixture.enqueue("POST", "auth/forgot-password", 200, JSON.stringify({ message: "If that email is registered, a code was sent." }))
        // A longer pause than the screen's, so that the picture is taken inside it.
        forgot.form.pauseMs = 3000
        tap(forgot, "sendCodeButton")
        tryVerify(() => control(forgot, "forgotInfo").visible)
        shoot("28-forgot-password-confirming", () => control(forgot, "forgotInfo").visible && forgot.form.loading)
        otp = settle("otpView")
        otp.form.autoTick = false
        typeInto(otp, "codeField", "482193")
        typeInto(otp, "newPasswordField", "NewSecret1")
        otp.forceActiveFocus()
        shoot("29-code-reset-filled", () => otp.form.code === "482193" && otp.form.newPassword === "NewSecret1")
        // A refused resend: its message, and the resend control still ready.
        Fixture.enqueue("POST", "auth/resend-otp", 429, error(429, "Please wait before asking for another code."))
        tap(otp, "resendButton")
        tryVerify(() => control(otp, "otpError").visible)
        otp.forceActiveFocus()
        shoot("53-code-resend-failed", () => control(otp, "otpError").visible && otp.form.canResend
              && !control(otp, "otpInfo").visible)
        Fixture.enqueue("POST", "auth/reset-password", 400, error(400, "That code has expired. Ask for a new code."))
        tap(otp, "submitButton")
        tryVerify(() => control(otp, "otpError").visible && !otp.form.loading)
        otp.forceActiveFocus()
        shoot("54-code-reset-refused", () => control(otp, "otpError").visible && !control(otp, "doneAlert").opened
              && otp.form.code === "482193")
        Fixture.enqueue("POST", "auth/reset-password", 200, JSON.stringify({ message: "Password updated." }))
        tap(otp, "submitButton")
        tryVerify(() => control(otp, "doneAlert").opened)
        shoot("30-code-reset-done", () => control(otp, "doneAlert").opened)
        tap(control(otp, "doneAlert").contentItem, "alertOkButton")
        settle("forgotPasswordView")

        // Profile: with and without a phone, the sign-out confirmation, the change-password sheet.
        let profile = profileWith({ id: "u-1", fullName: "Asha Rao", email: "asha@example.com",
                                    phone: "+92 300 1234567", role: "SITE_MANAGER", status: "APPROVED" })
        shoot("31-profile", () => profile.presenter.phoneText === "+92 300 1234567")
        tap(profile, "signOutButton")
        tryVerify(() => control(profile, "logoutConfirmation").opened)
        shoot("33-profile-sign-out-confirmation", () => control(profile, "logoutConfirmation").opened)
        tap(control(profile, "logoutConfirmation").contentItem, "cancelButton")
        tryVerify(() => !control(profile, "logoutConfirmation").visible)

        tap(profile, "changePasswordButton")
        const sheet = control(profile, "changePasswordSheet")
        tryVerify(() => sheet.opened)
        shoot("34-change-password", () => sheet.opened)
        let change = control(sheet.contentItem, "changePasswordView")
        typeInto(change, "currentField", "Secret123")
        typeInto(change, "newPasswordField", "password")
        Fixture.enqueue("POST", "auth/change-password", 400, error(400, "Password must contain an upper-case letter and a number."))
        tap(change, "updateButton")
        tryVerify(() => control(change, "changePasswordError").visible)
        change.forceActiveFocus()
        shoot("35-change-password-refused", () => control(change, "changePasswordError").visible)
        typeInto(change, "newPasswordField", "A1")
        Fixture.enqueue("POST", "auth/change-password", 200, JSON.stringify({ message: "Password changed." }), 4000)
        tap(change, "updateButton")
        change.forceActiveFocus()
        const update = control(change, "updateButton")
        shoot("56-change-password-sending", () => update.loading && !control(change, "changePasswordError").visible
              && !control(change, "changedAlert").opened)
        tryVerify(() => control(change, "changedAlert").opened, 10000)
        shoot("36-change-password-done", () => control(change, "changedAlert").opened)
        tap(control(change, "changedAlert").contentItem, "alertOkButton")
        tryVerify(() => !sheet.visible)

        profile = profileWith({ id: "u-2", fullName: "Ravi Kumar Shah", email: "ravi.shah@example.com",
                                role: "EMPLOYEE", status: "PENDING" })
        shoot("32-profile-without-phone", () => profile.presenter.phoneText === "\u2014")
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")

        // The profile with no user to show, as it stands for a moment when the session ends:
        // the "?" avatar, "—" everywhere and no badge. Its refresh on appearing finds no answer.
        Fixture.reset()
        const bare = createTemporaryObject(bareProfile, root.Window.contentItem)
        verify(bare)
        shoot("55-profile-without-user", () => !bare.presenter.hasUser && control(bare, "initials").text === "?"
              && control(bare, "nameText").text === "\u2014" && !control(bare, "statusBadge").visible)
    }
}
