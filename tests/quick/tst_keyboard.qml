import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The screens from a hardware keyboard: Tab order and the focus ring, Return in a form, Space
// and Return on a button, Escape on an alert and on a confirmation, and the pressed face of the
// primary button.
TestCase {
    id: testCase
    name: "Keyboard"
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

    Component {
        id: buttonComponent
        PrimaryButton { title: "Go"; width: 300 }
    }

    Component {
        id: alertComponent
        AccountAlert { title: "All set" }
    }

    Component {
        id: confirmationComponent
        AccountConfirmation { title: "Sign out of Orvane?"; actionTitle: "Sign out" }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function makeLogin() {
        const stack = createTemporaryObject(stackComponent, testCase)
        tryVerify(() => stack.currentItem !== null)
        return stack.currentItem
    }

    function input(view, name) {
        return findChild(findChild(view, name), "input")
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // The control holding the keyboard focus, by name, among the sign-in screen's controls.
    function focused(view) {
        const controls = {
            emailField: input(view, "emailField"),
            passwordField: input(view, "passwordField"),
            revealButton: findChild(findChild(view, "passwordField"), "revealButton"),
            forgotLink: findChild(view, "forgotLink"),
            signInButton: findChild(view, "signInButton"),
            signupLink: findChild(view, "signupLink")
        }
        for (const name in controls) {
            if (controls[name].activeFocus)
                return name
        }
        return "(elsewhere)"
    }

    function init() {
        Fixture.reset()
    }

    function test_tabWalksTheSignInScreenInReadingOrder() {
        const view = makeLogin()
        const email = input(view, "emailField")
        email.forceActiveFocus(Qt.TabFocusReason)
        // The field's own outline is its ring.
        compare(findChild(view, "emailField").border.color, Theme.accent)
        typeText("asha@example.com")
        // The password is empty: "Sign in" is disabled and Tab passes it by.
        const order = []
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab)
            order.push(focused(view))
        }
        compare(order, ["passwordField", "revealButton", "forgotLink", "signupLink"])
        compare(findChild(view, "emailField").border.color, Theme.stroke)

        // A control reached with the keyboard wears the accent ring.
        const link = findChild(view, "signupLink")
        compare(link.focusRing.visible, true)
        compare(link.focusRing.border.color, Theme.accent)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        compare(focused(view), "forgotLink")
        compare(link.focusRing.visible, false)
        compare(findChild(view, "forgotLink").focusRing.visible, true)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        compare(focused(view), "passwordField")
    }

    function test_tapLeavesNoRing() {
        const view = makeLogin()
        const eye = findChild(findChild(view, "passwordField"), "revealButton")
        mouseClick(eye)
        compare(eye.focusRing.visible, false)
    }

    function test_returnMovesOnThenSubmitsWhenEnabled() {
        Fixture.enqueue("POST", "auth/login", 401,
                        JSON.stringify({ statusCode: 401, message: "Invalid email or password", error: "INVALID_CREDENTIALS" }))
        const view = makeLogin()
        input(view, "emailField").forceActiveFocus(Qt.TabFocusReason)
        typeText("asha@example.com")
        keyClick(Qt.Key_Return)
        verify(input(view, "passwordField").activeFocus, "Return in Email moves on to Password")
        // An empty password: the button is disabled and Return sends nothing.
        keyClick(Qt.Key_Return)
        wait(50)
        compare(Fixture.count("POST", "auth/login"), 0)
        typeText("wrong-pass")
        keyClick(Qt.Key_Enter)
        tryVerify(() => findChild(view, "loginError").visible)
        compare(Fixture.count("POST", "auth/login"), 1)
        compare(Fixture.lastBody("POST", "auth/login").password, "wrong-pass")
    }

    function test_spaceAndReturnActivateAFocusedButton_data() {
        return [
            { tag: "space", key: Qt.Key_Space },
            { tag: "return", key: Qt.Key_Return },
            { tag: "enter", key: Qt.Key_Enter }
        ]
    }

    function test_spaceAndReturnActivateAFocusedButton(data) {
        const view = makeLogin()
        const stack = view.StackView.view
        findChild(view, "signupLink").forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        tryCompare(stack, "depth", 2)
        verify(String(stack.currentItem).indexOf("SignupView") === 0, String(stack.currentItem))
    }

    function test_primaryButtonShowsPressedAndHonoursDisabled() {
        const button = createTemporaryObject(buttonComponent, testCase)
        const face = button.background
        const resting = String(face.color)
        mousePress(button)
        verify(button.pressed)
        verify(String(face.color) !== resting, "the face changes while held: " + face.color)
        mouseRelease(button)
        compare(String(face.color), resting)

        const spy = spyOn(button, "action")
        button.activate()
        compare(spy.count, 1)
        button.disabled = true
        button.activate()
        button.disabled = false
        button.loading = true
        button.activate()
        compare(spy.count, 1)
    }

    function test_escapeAnswersAnAlertAsItsButton() {
        const alert = createTemporaryObject(alertComponent, testCase)
        const spy = spyOn(alert, "accepted")
        alert.open()
        tryVerify(() => alert.opened)
        verify(findChild(alert.contentItem, "alertOkButton").activeFocus, "the keyboard moves onto OK")
        keyClick(Qt.Key_Escape)
        compare(spy.count, 1)
    }

    function test_escapeCancelsTheConfirmation() {
        const sheet = createTemporaryObject(confirmationComponent, testCase)
        const closed = spyOn(sheet, "closed")
        const confirmed = spyOn(sheet, "confirmed")
        sheet.open()
        tryVerify(() => sheet.opened)
        verify(findChild(sheet.contentItem, "cancelButton").activeFocus, "the keyboard moves onto Cancel")
        keyClick(Qt.Key_Escape)
        tryCompare(closed, "count", 1)
        compare(confirmed.count, 0)
        verify(!sheet.visible)
    }
}
