import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The change-password sheet's own screen: the enabling rule, the server's refusal shown as it
// comes, a second attempt that clears it, and the ways it asks to be closed.
AccountTestCase {
    id: testCase
    name: "ChangePasswordView"

    Component {
        id: sheetComponent
        ChangePasswordView {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        Fixture.reset()
        Fixture.storeTokens("access-1", "refresh-1")
    }

    function test_refusalThenSuccess() {
        Fixture.enqueue("POST", "auth/change-password", 400,
                        JSON.stringify({ statusCode: 400, message: "Password must contain a number", error: "Bad Request" }))
        Fixture.enqueue("POST", "auth/change-password", 200, JSON.stringify({ message: "ok" }), 300)
        const view = createTemporaryObject(sheetComponent, testCase)
        const dismissed = signalSpy.createObject(testCase, { target: view, signalName: "dismiss" })
        const button = control(view, "updateButton")
        accessible(button, Accessible.Button, "Update password")
        verify(!button.enabled)
        typeInto(view, "currentField", " Old-pass1")
        verify(!button.enabled)
        typeInto(view, "newPasswordField", "alllowercase")
        verify(button.enabled)
        tap(view, "updateButton")
        const error = control(view, "changePasswordError")
        tryVerify(() => error.visible)
        compare(error.message, "Password must contain a number")
        compare(Fixture.lastBody("POST", "auth/change-password").currentPassword, " Old-pass1")
        compare(Fixture.lastBody("POST", "auth/change-password").newPassword, "alllowercase")

        typeInto(view, "newPasswordField", "9")
        tap(view, "updateButton")
        tryVerify(() => !error.visible)
        verify(button.loading)
        const alert = control(view, "changedAlert")
        tryVerify(() => alert.opened, 5000)
        compare(Fixture.lastBody("POST", "auth/change-password").newPassword, "alllowercase9")
        compare(dismissed.count, 0)
        tap(alert.contentItem, "alertOkButton")
        compare(dismissed.count, 1)
    }

    function test_cancelAsksToClose() {
        const view = createTemporaryObject(sheetComponent, testCase)
        const dismissed = signalSpy.createObject(testCase, { target: view, signalName: "dismiss" })
        accessible(control(view, "cancelButton"), Accessible.Button, "Cancel")
        tap(view, "cancelButton")
        compare(dismissed.count, 1)
        compare(Fixture.count("POST", "auth/change-password"), 0)
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
