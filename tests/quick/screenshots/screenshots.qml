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

    // `holds`, when given, is the state the picture is of: it has to be reached, and still hold
    // once the picture is taken, or the run fails instead of writing a wrong picture.
    function shoot(name, holds) {
        tryVerify(() => !root.busy)
        if (holds)
            tryVerify(holds, 5000, name + ": the state was not reached")
        wait(400)
        if (holds)
            verify(holds(), name + ": the state was left before the picture")
        const image = grabImage(root)
        if (holds)
            verify(holds(), name + ": the state was left while taking the picture")
        image.save(Fixture.screenshotDir + "/" + name + ".png")
    }

    function control(item, name) {
        const c = findChild(item, name)
        verify(c, name)
        return c
    }

    // A drag down from the top of a list, past the pull-to-refresh threshold, then let go.
    function pullDown(flickable) {
        const x = flickable.width / 2
        mousePress(flickable, x, 30)
        for (let i = 1; i <= 15; ++i)
            mouseMove(flickable, x, 30 + i * 16, 10, Qt.LeftButton)
        mouseRelease(flickable, x, 30 + 15 * 16)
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

    // Signs in afresh as `fullName`, with the answers and the position that `script` sets up.
    function signedInAs(fullName, script) {
        Fixture.reset()
        script()
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")
        Fixture.signIn(fullName)
        tryVerify(() => root.current.objectName === "mainTabView")
        // Banners stay until the picture is taken.
        home().bannerLife = 600000
        tryVerify(() => !root.busy)
    }

    function signedInWith(todayBody, distanceBody) {
        signedInAs("Asha Rao", () => {
            Fixture.setFallback("GET", "attendance/today", 200, todayBody)
            if (distanceBody) {
                Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
                Fixture.setFallback("GET", "attendance/distance", 200, distanceBody)
            } else
                Fixture.holdLocation(4)
        })
        tryVerify(() => tabs().attendance.today !== undefined)
        if (distanceBody)
            tryVerify(() => tabs().attendance.live !== undefined)
    }

    // Today's load and the first distance check have both ended.
    function settled() {
        const a = tabs().attendance
        return Fixture.count("GET", "attendance/today") > 0 && !a.loadingToday && !a.checkingDistance
    }

    function test_capture() {
        verify(Fixture.screenshotDir.length > 0, "set ORVANE_SCREENSHOT_DIR")
        Fixture.reset()
        Fixture.clearTokens()
        root = createTemporaryObject(rootComponent, testCase)
        shoot("01-loading", () => root.current.objectName === "loadingSpinner")

        Fixture.bootstrap()
        tryVerify(() => root.current.objectName === "signedOutStack")
        shoot("02-sign-in", () => root.current.objectName === "signedOutStack" && !findChild(login(), "loginError").visible)

        typeInto(login(), "emailField", "asha@example.com")
        typeInto(login(), "passwordField", "wrong-password")
        const password = control(login(), "passwordField")
        mouseClick(control(password, "revealButton"))
        login().forceActiveFocus()
        shoot("40-sign-in-password-revealed", () => password.reveal && password.input.echoMode === TextInput.Normal
              && password.input.text === "wrong-password")
        mouseClick(control(password, "revealButton"))
        tryVerify(() => password.input.echoMode === TextInput.Password)

        Fixture.enqueue("POST", "auth/login", 401, H.error(401, "Invalid email or password", "INVALID_CREDENTIALS"))
        mouseClick(findChild(login(), "signInButton"))
        tryVerify(() => findChild(login(), "loginError").visible)
        shoot("03-sign-in-refused", () => findChild(login(), "loginError").visible && !findChild(login(), "verifyLink").visible)

        Fixture.enqueue("POST", "auth/login", 403, H.error(403, "Please verify your email before signing in.", "EMAIL_NOT_VERIFIED"))
        mouseClick(findChild(login(), "signInButton"))
        tryVerify(() => findChild(login(), "verifyLink").visible)
        shoot("04-sign-in-unverified", () => findChild(login(), "verifyLink").visible)

        // The answer is held back so that the picture shows the attempt under way.
        Fixture.enqueue("POST", "auth/login", 401, H.error(401, "Invalid email or password", "INVALID_CREDENTIALS"), 4000)
        const signIn = control(login(), "signInButton")
        mouseClick(signIn)
        shoot("41-sign-in-signing-in", () => signIn.loading && !findChild(login(), "verifyLink").visible
              && !findChild(login(), "loginError").visible)
        tryVerify(() => !signIn.loading, 10000)

        // Today: first check still locating, nothing punched yet.
        signedInWith(H.today(true, false), null)
        tryVerify(() => tabs().attendance.checkingDistance)
        shoot("05-today-locating", () => tabs().attendance.checkingDistance && tabs().attendance.live === undefined)

        signedInWith(H.today(true, false), H.inside)
        shoot("06-today-inside", () => tabs().attendance.live !== undefined && tabs().attendance.live.inside)

        signedInWith(H.today(true, false), H.outside)
        shoot("07-today-outside", () => tabs().attendance.live !== undefined && !tabs().attendance.live.inside)

        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "LATE",
                     { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        shoot("08-today-checked-in", () => control(home(), "punchButton").title === "Check Out")

        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "LATE",
                     { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        Fixture.enqueue("POST", "attendance/punch", 200, JSON.stringify({ type: "OUT", inside: true, status: "LATE", workingMinutes: 485, office: "Head Office" }))
        Fixture.setFallback("GET", "attendance/today", 200, H.today(false, false, H.record("r-9", "2025-03-07", "LATE",
                     { checkInAt: "2025-03-07T09:12:00Z", checkOutAt: "2025-03-07T17:17:00Z", lateMinutes: 12, workingMinutes: 485 })))
        home().bannerLife = 600000
        mouseClick(findChild(home(), "punchButton"))
        tryVerify(() => tabs().attendance.banner !== undefined && !tabs().attendance.punching, 5000)
        shoot("09-today-complete-banner", () => control(home(), "completionNotice").visible && control(home(), "bannerLoader").item !== null)

        // Location permission denied: the red line under the refresh button; the failed check's
        // banner is closed, as after its life.
        signedInAs("Asha Rao", () => {
            Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
            Fixture.setLocation(2, 12.9716, 77.5946, 8.5)
            Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        })
        tryVerify(() => settled() && tabs().attendance.banner !== undefined)
        tabs().attendance.clearBanner()
        shoot("42-today-location-off", () => control(home(), "locationOffLine").visible
              && control(home(), "ringCaption").text === "Tap refresh" && tabs().attendance.banner === undefined)

        // The server refused the distance check: its message in the error banner, then, once
        // the banner is gone, "Tap refresh" in the ring.
        signedInAs("Asha Rao", () => {
            Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
            Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
            Fixture.setFallback("GET", "attendance/distance", 503, H.error(503, "Distance checks are paused for maintenance. Try again in a few minutes."))
        })
        tryVerify(() => settled() && tabs().attendance.banner !== undefined)
        shoot("44-today-error-banner", () => Presentation.bannerIcon(tabs().attendance.banner) === "exclamationmark.triangle.fill"
              && control(home(), "bannerLoader").item !== null)
        tabs().attendance.clearBanner()
        shoot("43-today-tap-refresh", () => control(home(), "ringCaption").text === "Tap refresh"
              && !control(home(), "locationOffLine").visible && control(home(), "bannerLoader").item === null)

        // No operation of the store raises an info banner; the fixture sets one.
        signedInWith(H.today(true, false), H.inside)
        verify(Fixture.showBanner(tabs().attendance, "Office hours today: 09:00\u201318:00.", 2))
        shoot("45-today-info-banner", () => Presentation.bannerIcon(tabs().attendance.banner) === "info.circle.fill"
              && control(home(), "bannerLoader").item !== null)

        // A punch under way: the answer is held back.
        signedInWith(H.today(true, false), H.inside)
        Fixture.enqueue("POST", "attendance/punch", 200, H.punchLate, 4000)
        const punch = control(home(), "punchButton")
        mouseClick(punch)
        shoot("46-today-punching", () => tabs().attendance.punching && punch.loading)
        tryVerify(() => !tabs().attendance.punching, 15000)

        // Today's state failed to load: office "—" without hours, dashes, "Check In".
        signedInAs("Asha Rao", () => {
            Fixture.setFallback("GET", "attendance/today", 500, H.error(500, "Server is having a moment"))
            Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
            Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        })
        tryVerify(() => settled() && tabs().attendance.banner !== undefined)
        shoot("47-today-failed-load", () => tabs().attendance.today === undefined
              && control(home(), "officeName").text === "\u2014" && !control(home(), "officeHours").visible
              && control(home(), "checkInValue").text === "\u2014" && control(home(), "punchButton").title === "Check In")

        // A first name too long for one line.
        signedInAs("Venkatalakshminarasimhan Iyer", () => {
            Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
            Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
            Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        })
        tryVerify(() => settled() && tabs().attendance.live !== undefined)
        shoot("48-today-long-greeting", () => control(home(), "greeting").lineCount > 1
              && !control(home(), "greeting").truncated)

        // History
        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me", 200, "[]")
        mouseClick(findChild(tabs(), "tab_History"))
        tryVerify(() => findChild(tabs(), "historyView") && findChild(tabs(), "historyView").loaded)
        shoot("10-history-empty", () => findChild(tabs(), "historyView").loaded && control(tabs(), "historyEmpty").visible)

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
        shoot("11-history-full", () => findChild(tabs(), "historyView").history.length === 6)

        // Pulled down and let go: the indicator stays while the reload is held back.
        const history = findChild(tabs(), "historyView")
        tryVerify(() => history.loaded)
        Fixture.setFallback("GET", "attendance/me", 200, "[]", 60000)
        pullDown(control(history, "historyList"))
        shoot("49-history-pulled", () => control(history, "historyPull").refreshing && history.history.length === 6)

        // Summary
        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary, 60000)
        mouseClick(findChild(tabs(), "tab_Summary"))
        shoot("12-summary-loading", () => findChild(tabs(), "summaryView") && findChild(tabs(), "summaryView").summary === undefined
              && control(tabs(), "summarySpinner").visible)

        signedInWith(H.today(true, false), H.inside)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        mouseClick(findChild(tabs(), "tab_Summary"))
        tryVerify(() => findChild(tabs(), "summaryView") && findChild(tabs(), "summaryView").summary !== undefined)
        shoot("13-summary", () => findChild(tabs(), "summaryView").summary !== undefined)

        const summary = findChild(tabs(), "summaryView")
        tryVerify(() => summary.loaded)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary, 60000)
        pullDown(control(summary, "summaryScroll"))
        shoot("50-summary-pulled", () => control(summary, "summaryPull").refreshing && summary.summary !== undefined)
    }

    function atSize(w, h) {
        testCase.width = w
        testCase.height = h
        waitForRendering(testCase)
    }

    // The main screens on a small phone, a phone on its side and a tablet.
    function test_sizes() {
        verify(Fixture.screenshotDir.length > 0, "set ORVANE_SCREENSHOT_DIR")
        const history = JSON.stringify([
            H.record("r-5", "2025-03-07", "LATE", { checkInAt: "2025-03-07T09:12:00Z", checkOutAt: "2025-03-07T17:17:00Z", workingMinutes: 485, lateMinutes: 12 }),
            H.record("r-4", "2025-03-06", "ON_TIME", { checkInAt: "2025-03-06T08:51:00Z", checkOutAt: "2025-03-06T18:02:00Z", workingMinutes: 551 }),
            H.record("r-3", "2025-03-05", "MISSING_CHECK_OUT", { checkInAt: "2025-03-05T09:31:00Z", lateMinutes: 31 }),
            H.record("r-2", "2025-03-04", "HALF_DAY", { checkInAt: "2025-03-04T09:00:00Z", checkOutAt: "2025-03-04T13:05:00Z", workingMinutes: 245 }),
            H.record("r-1", "2025-03-03", "ON_LEAVE", {}),
            H.record("r-0", "2025-03-02", "ABSENT", {})
        ])
        const profile = JSON.stringify({ id: "u-1", fullName: "Asha Rao", email: "asha@example.com",
                                         phone: "+92 300 1234567", role: "SITE_MANAGER", status: "APPROVED" })
        Fixture.reset()
        Fixture.clearTokens()
        root = createTemporaryObject(rootComponent, testCase)
        Fixture.bootstrap()
        tryVerify(() => root.current.objectName === "signedOutStack")

        atSize(320, 568)
        shoot("60-sign-in-320x568", () => root.current.objectName === "signedOutStack")
        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "MISSING_CHECK_OUT", { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        shoot("61-today-320x568", () => settled() && tabs().attendance.live !== undefined)
        Fixture.setFallback("GET", "attendance/me", 200, history)
        mouseClick(findChild(tabs(), "tab_History"))
        tryVerify(() => findChild(tabs(), "historyView") && findChild(tabs(), "historyView").history.length === 6)
        shoot("62-history-320x568", () => findChild(tabs(), "historyView").history.length === 6)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        mouseClick(findChild(tabs(), "tab_Summary"))
        tryVerify(() => findChild(tabs(), "summaryView") && findChild(tabs(), "summaryView").summary !== undefined)
        shoot("63-summary-320x568", () => findChild(tabs(), "summaryView").summary !== undefined)
        Fixture.setFallback("GET", "auth/me", 200, profile)
        mouseClick(findChild(tabs(), "tab_Profile"))
        tryVerify(() => control(tabs(), "profileTab").item && control(tabs(), "profileTab").item.presenter.email === "asha@example.com")
        shoot("64-profile-320x568", () => control(tabs(), "profileTab").item.presenter.email === "asha@example.com")
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")
        atSize(844, 390)
        shoot("60-sign-in-844x390", () => root.current.objectName === "signedOutStack")
        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "MISSING_CHECK_OUT", { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        shoot("61-today-844x390", () => settled() && tabs().attendance.live !== undefined)
        Fixture.setFallback("GET", "attendance/me", 200, history)
        mouseClick(findChild(tabs(), "tab_History"))
        tryVerify(() => findChild(tabs(), "historyView") && findChild(tabs(), "historyView").history.length === 6)
        shoot("62-history-844x390", () => findChild(tabs(), "historyView").history.length === 6)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        mouseClick(findChild(tabs(), "tab_Summary"))
        tryVerify(() => findChild(tabs(), "summaryView") && findChild(tabs(), "summaryView").summary !== undefined)
        shoot("63-summary-844x390", () => findChild(tabs(), "summaryView").summary !== undefined)
        Fixture.setFallback("GET", "auth/me", 200, profile)
        mouseClick(findChild(tabs(), "tab_Profile"))
        tryVerify(() => control(tabs(), "profileTab").item && control(tabs(), "profileTab").item.presenter.email === "asha@example.com")
        shoot("64-profile-844x390", () => control(tabs(), "profileTab").item.presenter.email === "asha@example.com")
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")
        atSize(1024, 1366)
        shoot("60-sign-in-1024x1366", () => root.current.objectName === "signedOutStack")
        signedInWith(H.today(false, true, H.record("r-9", "2025-03-07", "MISSING_CHECK_OUT", { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })), H.inside)
        shoot("61-today-1024x1366", () => settled() && tabs().attendance.live !== undefined)
        Fixture.setFallback("GET", "attendance/me", 200, history)
        mouseClick(findChild(tabs(), "tab_History"))
        tryVerify(() => findChild(tabs(), "historyView") && findChild(tabs(), "historyView").history.length === 6)
        shoot("62-history-1024x1366", () => findChild(tabs(), "historyView").history.length === 6)
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        mouseClick(findChild(tabs(), "tab_Summary"))
        tryVerify(() => findChild(tabs(), "summaryView") && findChild(tabs(), "summaryView").summary !== undefined)
        shoot("63-summary-1024x1366", () => findChild(tabs(), "summaryView").summary !== undefined)
        Fixture.setFallback("GET", "auth/me", 200, profile)
        mouseClick(findChild(tabs(), "tab_Profile"))
        tryVerify(() => control(tabs(), "profileTab").item && control(tabs(), "profileTab").item.presenter.email === "asha@example.com")
        shoot("64-profile-1024x1366", () => control(tabs(), "profileTab").item.presenter.email === "asha@example.com")
        AuthStore.logout()
        tryVerify(() => root.current.objectName === "signedOutStack")
        atSize(390, 844)
    }
}
