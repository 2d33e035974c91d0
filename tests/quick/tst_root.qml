import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane
import "helpers.js" as H

// The app shell from start-up without stored tokens: spinner, sign-in without animation, the
// tabs with animation, sign-out on an expired session, a fresh store on the next sign-in.
TestCase {
    id: testCase
    name: "RootView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: rootComponent
        RootView {
            width: 390
            height: 844
        }
    }

    readonly property string loginAnswer: JSON.stringify({
        accessToken: "a", refreshToken: "r",
        user: { id: "u-1", fullName: "Asha Rao", email: "asha@example.com", role: "EMPLOYEE", status: "APPROVED" }
    })

    function typeInto(view, name, text) {
        const input = findChild(findChild(view, name), "input")
        mouseClick(input)
        tryVerify(() => input.activeFocus, 5000, "focus in " + name + " of " + view)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function signInThroughTheScreen(root) {
        tryVerify(() => root.current && root.current.objectName === "signedOutStack")
        const login = root.current.currentItem
        tryVerify(() => !root.busy)
        tryVerify(() => login && login.objectName === "loginView")
        Fixture.enqueue("POST", "auth/login", 200, loginAnswer)
        typeInto(login, "emailField", "asha@example.com")
        typeInto(login, "passwordField", "Demo-1234")
        mouseClick(findChild(login, "signInButton"))
        tryVerify(() => root.current && root.current.objectName === "mainTabView")
        return root.current
    }

    function init() {
        Fixture.reset()
        Fixture.clearTokens()
        Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
        Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
        Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        Fixture.setFallback("GET", "attendance/me", 200, "[]")
    }

    function test_session() {
        const root = createTemporaryObject(rootComponent, testCase)
        compare(AuthStore.phase, AuthPhase.loading)
        tryVerify(() => root.current !== null)
        compare(root.current.objectName, "loadingSpinner")

        // No token: signed out without a request and without animation.
        Fixture.bootstrap()
        tryCompare(AuthStore, "phase", AuthPhase.signedOut)
        tryVerify(() => root.current.objectName === "signedOutStack")
        verify(!root.lastSwitchAnimated)
        compare(Fixture.count("GET", "auth/me"), 0)

        // Signing in brings the tabs, animated, with the first tab chosen.
        let tabs = signInThroughTheScreen(root)
        verify(root.lastSwitchAnimated)
        compare(tabs.currentIndex, 0)
        const labels = []
        const bar = findChild(tabs, "tabBar")
        for (let i = 0; i < bar.count; ++i)
            labels.push(bar.itemAt(i).label + "|" + bar.itemAt(i).symbol)
        compare(labels, ["Attendance|location.fill.viewfinder", "History|calendar", "Summary|chart.bar.fill",
                         "Profile|person.crop.circle"])
        const firstStore = tabs.attendance
        tryVerify(() => firstStore.today !== undefined)
        compare(findChild(tabs, "greeting").text.endsWith(", Asha"), true)

        // The user moves to History; the session expires while its request is still out.
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([H.record("r-1", "2025-03-07", "ON_TIME", {})]), 400)
        mouseClick(findChild(tabs, "tab_History"))
        compare(tabs.currentIndex, 1)
        tryVerify(() => Fixture.count("GET", "attendance/me") === 1)
        Fixture.announceExpiry()
        tryCompare(AuthStore, "phase", AuthPhase.signedOut)
        tryVerify(() => root.current && root.current.objectName === "signedOutStack")
        verify(root.lastSwitchAnimated)
        // The late answer finds the tabs and their store gone.
        wait(600)
        Fixture.setFallback("GET", "attendance/me", 200, "[]")

        // Signing in again: a new store and the first tab again.
        tabs = signInThroughTheScreen(root)
        compare(tabs.currentIndex, 0)
        verify(tabs.attendance !== firstStore)
        compare(tabs.attendance.history.length, 0)

        // A second expiry signs out again (once the screen's own loads are done, so that none is
        // left waiting when the test's server goes away).
        tryVerify(() => !tabs.attendance.loadingToday && !tabs.attendance.checkingDistance && tabs.attendance.live !== undefined)
        Fixture.announceExpiry()
        tryCompare(AuthStore, "phase", AuthPhase.signedOut)
    }
}
