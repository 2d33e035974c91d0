import QtQuick
import QtTest
import Orvane
import "../helpers.js" as H

// Not a test: renders each main screen in its telling states with fixed data and saves PNGs to
// Fixture.screenshotDir. Run by scripts/screenshots.
TestCase {
    id: testCase
    name: "Screenshots"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: rootComponent
        RootView { anchors.fill: parent }
    }

    property var root

    function shoot(name) {
        tryVerify(() => !root.busy)
        wait(400)
        grabImage(root).save(Fixture.screenshotDir + "/" + name + ".png")
    }

    function typeInto(view, name, text) {
        const input = findChild(findChild(view, name), "input")
        mouseClick(input)
        tryVerify(() => input.activeFocus)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function login() {
        return root.current.currentItem
    }

    function tabs() {
        return root.current
    }

    function home() {
        return findChild(tabs(), "homeView")
    }

    function signedInWith(todayBody, distanceBody) {
        Fixture.reset()
        Fixture.setFallback("GET", "attendance/today", 200, todayBody)
        if (distanceBody) {
            Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
            Fixture.setFallback("GET", "attendance/distance", 200, distanceBody)
        } else
            Fixture.holdLocation(4)
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")
        Fixture.signIn("Asha Rao")
        tryVerify(() => root.current.objectName === "mainTabView")
        tryVerify(() => tabs().attendance.today !== undefined)
        if (distanceBody)
            tryVerify(() => tabs().attendance.live !== undefined)
        tryVerify(() => !root.busy)
    }

    function test_capture() {
        verify(Fixture.screenshotDir.length > 0, "set ORVANE_SCREENSHOT_DIR")
        Fixture.reset()
        Fixture.clearTokens()
        root = createTemporaryObject(rootComponent, testCase)
        shoot("01-loading")

        Fixture.bootstrap()
        tryVerify(() => root.current.objectName === "signedOutStack")
        shoot("02-sign-in")

        Fixture.enqueue("POST", "auth/login", 401, H.error(401, "Invalid email or password", "INVALID_CREDENTIALS"))
        typeInto(login(), "emailField", "asha@example.com")
        typeInto(login(), "passwordField", "wrong-password")
        mouseClick(findChild(login(), "signInButton"))
        tryVerify(() => findChild(login(), "loginError").visible)
        shoot("03-sign-in-refused")

        Fixture.enqueue("POST", "auth/login", 403, H.error(403, "Please verify your email before signing in.", "EMAIL_NOT_VERIFIED"))
        mouseClick(findChild(login(), "signInButton"))
        tryVerify(() => findChild(login(), "verifyLink").visible)
        shoot("04-sign-in-unverified")

        // Today: first check still locating, nothing punched yet.
        signedInWith(H.today(true, false), null)
        tryVerify(() => tabs().attendance.checkingDistance)
        shoot("05-today-locating")

        signedInWith(H.today(true, false), H.inside)
        shoot("06-today-inside")

        signedInWith(H.today(true, false), H.outside)
        shoot("07-today-outside")

        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "LATE",
                     { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        shoot("08-today-checked-in")

        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "LATE",
                     { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        Fixture.enqueue("POST", "attendance/punch", 200, JSON.stringify({ type: "OUT", inside: true, status: "LATE", workingMinutes: 485, office: "Head Office" }))
        Fixture.setFallback("GET", "attendance/today", 200, H.today(false, false, H.record("r-9", "2025-03-07", "LATE",
                     { checkInAt: "2025-03-07T09:12:00Z", checkOutAt: "2025-03-07T17:17:00Z", lateMinutes: 12, workingMinutes: 485 })))
        home().bannerLife = 600000
        mouseClick(findChild(home(), "punchButton"))
        tryVerify(() => tabs().attendance.banner !== undefined && !tabs().attendance.punching, 5000)
        shoot("09-today-complete-banner")

        // History
        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me", 200, "[]")
        mouseClick(findChild(tabs(), "tab_History"))
        tryVerify(() => findChild(tabs(), "historyView") && findChild(tabs(), "historyView").loaded)
        shoot("10-history-empty")

        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([
            H.record("r-5", "2025-03-07", "LATE", { checkInAt: "2025-03-07T09:12:00Z", checkOutAt: "2025-03-07T17:17:00Z", workingMinutes: 485, lateMinutes: 12 }),
            H.record("r-4", "2025-03-06", "ON_TIME", { checkInAt: "2025-03-06T08:51:00Z", checkOutAt: "2025-03-06T18:02:00Z", workingMinutes: 551 }),
            H.record("r-3", "2025-03-05", "MISSING_CHECK_OUT", { checkInAt: "2025-03-05T09:31:00Z", lateMinutes: 31 }),
            H.record("r-2", "2025-03-04", "HALF_DAY", { checkInAt: "2025-03-04T09:00:00Z", checkOutAt: "2025-03-04T13:05:00Z", workingMinutes: 245 }),
            H.record("r-1", "2025-03-03", "ON_LEAVE", {}),
            H.record("r-0", "2025-03-02", "ABSENT", {})
        ]))
        mouseClick(findChild(tabs(), "tab_History"))
        tryVerify(() => findChild(tabs(), "historyView") && findChild(tabs(), "historyView").history.length === 6)
        shoot("11-history-full")

        // Summary
        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary, 60000)
        mouseClick(findChild(tabs(), "tab_Summary"))
        shoot("12-summary-loading")

        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        mouseClick(findChild(tabs(), "tab_Summary"))
        tryVerify(() => findChild(tabs(), "summaryView") && findChild(tabs(), "summaryView").summary !== undefined)
        shoot("13-summary")
    }
}
