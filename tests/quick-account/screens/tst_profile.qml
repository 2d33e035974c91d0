import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// The profile screen as the Profile tab shows it: the user's facts after the refresh on each
// appearance, the sign-out behind its confirmation, and the change-password sheet.
AccountTestCase {
    id: testCase
    name: "ProfileView"

    readonly property string asha: JSON.stringify({
        id: "u-1", fullName: "asha rao", email: "asha@example.com", phone: "+92 300 1234567",
        role: "SITE_MANAGER", status: "APPROVED"
    })

    Component {
        id: profileComponent
        ProfileView {
            width: testCase.width
            height: testCase.height
        }
    }

    function openProfile(user) {
        Fixture.setFallback("GET", "auth/me", 200, user)
        const view = createTemporaryObject(profileComponent, testCase)
        verify(view)
        tryVerify(() => view.presenter.hasUser)
        return view
    }

    // A fact's value as shown: it has to fit its row, not be cut short.
    function rowValue(view, row) {
        const value = control(control(view, row), "value")
        verify(!value.truncated, row + " is cut short")
        return value.text
    }

    function init() {
        Fixture.reset()
        Fixture.storeTokens("access-1", "refresh-1")
    }

    function cleanup() {
        AuthStore.logout()
    }

    function test_showsUserFacts() {
        const view = openProfile(asha)
        compare(control(view, "navigationBar").title, "Profile")
        compare(control(view, "initials").text, "AR")
        compare(control(view, "nameText").text, "asha rao")
        compare(control(view, "emailText").text, "asha@example.com")
        const badge = control(view, "statusBadge")
        verify(badge.visible)
        compare(control(badge, "badgeText").text, "APPROVED")
        compare(badge.tint, Theme.success)
        compare(rowValue(view, "roleRow"), "SITE MANAGER")
        compare(rowValue(view, "phoneRow"), "+92 300 1234567")
        compare(rowValue(view, "statusRow"), "Approved")
        accessible(control(view, "changePasswordButton"), Accessible.Button, "Change password")
        accessible(control(view, "signOutButton"), Accessible.Button, "Sign out")
    }

    function test_userWithoutPhone() {
        const view = openProfile(JSON.stringify({
            id: "u-2", fullName: "Ravi", email: "ravi@example.com", role: "EMPLOYEE", status: "PENDING"
        }))
        compare(control(view, "initials").text, "R")
        compare(rowValue(view, "phoneRow"), "\u2014")
        compare(rowValue(view, "statusRow"), "Pending")
        compare(control(control(view, "statusBadge"), "badgeText").text, "PENDING")
    }

    function test_everyAppearanceRefreshes() {
        const view = openProfile(asha)
        compare(Fixture.count("GET", "auth/me"), 1)
        view.visible = false
        wait(50)
        compare(Fixture.count("GET", "auth/me"), 1)
        view.visible = true
        tryVerify(() => Fixture.count("GET", "auth/me") === 2, 3000)
    }

    function test_signOutOnlyAfterConfirmation() {
        const view = openProfile(asha)
        tap(view, "signOutButton")
        const sheet = control(view, "logoutConfirmation")
        tryVerify(() => sheet.opened)
        compare(control(sheet.contentItem, "confirmationTitle").text, "Sign out of Orvane?")
        accessible(control(sheet.contentItem, "confirmButton"), Accessible.Button, "Sign out")
        compare(control(sheet.contentItem, "confirmButton").contentItem.color, Theme.danger)
        tap(sheet.contentItem, "cancelButton")
        tryVerify(() => !sheet.visible)
        verify(!view.showLogoutConfirm)
        verify(view.presenter.hasUser)

        tap(view, "signOutButton")
        tryVerify(() => sheet.opened)
        tap(sheet.contentItem, "confirmButton")
        tryCompare(AuthStore, "phase", AuthPhase.signedOut)
        tryVerify(() => !sheet.visible)
        verify(!view.showLogoutConfirm)
        // The screen follows the cleared user until the root takes it away.
        compare(control(view, "initials").text, "?")
        compare(control(view, "nameText").text, "\u2014")
        compare(control(view, "emailText").text, "")
        // An empty e-mail line leaves no gap under the name.
        tryCompare(control(view, "emailText"), "height", 0)
        verify(!control(view, "statusBadge").visible)
        compare(rowValue(view, "roleRow"), "\u2014")
    }

    function openSheet(view) {
        tap(view, "changePasswordButton")
        const sheet = control(view, "changePasswordSheet")
        tryVerify(() => sheet.opened)
        return sheet
    }

    function test_changePasswordSheetIsFreshEachTime() {
        Fixture.enqueue("POST", "auth/change-password", 200, JSON.stringify({ message: "Password changed" }))
        const view = openProfile(asha)
        let sheet = openSheet(view)
        let form = control(sheet.contentItem, "changePasswordView")
        compare(control(form, "navigationBar").title, "Change password")
        typeInto(form, "currentField", "Old-pass1")
        typeInto(form, "newPasswordField", "New-pass2")
        tap(form, "updateButton")
        const alert = control(form, "changedAlert")
        tryVerify(() => alert.opened, 5000)
        compare(control(alert.contentItem, "alertTitle").text, "Password changed")
        verify(!control(alert.contentItem, "alertMessage").visible)
        tap(alert.contentItem, "alertOkButton")
        tryVerify(() => !sheet.visible, 3000)
        verify(!view.showChangePassword)

        sheet = openSheet(view)
        form = control(sheet.contentItem, "changePasswordView")
        compare(input(form, "currentField").text, "")
        compare(input(form, "newPasswordField").text, "")
        verify(!form.form.done)
        tap(form, "cancelButton")
        tryVerify(() => !sheet.visible, 3000)
    }

    function test_requestFinishesAfterSheetCloses() {
        Fixture.enqueue("POST", "auth/change-password", 400,
                        JSON.stringify({ statusCode: 400, message: "Current password is incorrect" }), 400)
        const view = openProfile(asha)
        let sheet = openSheet(view)
        let form = control(sheet.contentItem, "changePasswordView")
        typeInto(form, "currentField", "wrong")
        typeInto(form, "newPasswordField", "New-pass2")
        tap(form, "updateButton")
        tryVerify(() => Fixture.count("POST", "auth/change-password") === 1, 3000)
        tap(form, "cancelButton")
        tryVerify(() => !sheet.visible, 3000)
        wait(600)
        // Its outcome is not shown anywhere: a new sheet starts clean.
        sheet = openSheet(view)
        form = control(sheet.contentItem, "changePasswordView")
        verify(!control(form, "changePasswordError").visible)
        verify(!form.form.loading)
        tap(form, "cancelButton")
        tryVerify(() => !sheet.visible, 3000)
    }
}
