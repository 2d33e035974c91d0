import QtQuick
import QtTest
import Orvane
import "helpers.js" as H
import "layoutcheck.js" as L

// Every screen laid out at a small phone, a phone upright and on its side, and a tablet, at the
// text size the platform gives this run (the suite runs this file at 1x, 1.5x and 2x text): no
// text or control outside the window or its card, nothing cut short, nothing drawn over
// anything else.
TestCase {
    id: testCase
    name: "Layout"
    when: windowShown
    visible: true
    width: 390
    height: 844

    readonly property var sizes: [
        { tag: "320x568", w: 320, h: 568 },
        { tag: "390x844", w: 390, h: 844 },
        { tag: "844x390", w: 844, h: 390 },
        { tag: "1024x1366", w: 1024, h: 1366 }
    ]

    Component {
        id: rootComponent
        RootView { anchors.fill: parent }
    }
    Component { id: loginComponent; LoginView { anchors.fill: parent } }
    Component { id: signupComponent; SignupView { anchors.fill: parent } }
    Component { id: otpComponent; OtpView { anchors.fill: parent; email: "asha.rao@example.com" } }
    Component { id: forgotComponent; ForgotPasswordView { anchors.fill: parent } }
    Component { id: changeComponent; ChangePasswordView { anchors.fill: parent } }

    property var root

    function control(item, name) {
        const c = findChild(item, name)
        verify(c, name)
        return c
    }

    function tabs() {
        return root.current
    }

    function resize(size) {
        testCase.width = size.w
        testCase.height = size.h
        waitForRendering(testCase)
    }

    // The screen has no layout problem at any of the sizes.
    function checkAtEverySize(screen, what, mayElide, extra) {
        let report = []
        for (const size of sizes) {
            resize(size)
            let found = L.problems(screen, testCase, mayElide)
            // On a tablet the column keeps its width, centred.
            for (const card of cards(screen)) {
                if (card.width > Theme.contentWidth + 0.5)
                    found.push("a card " + card.width + " wide")
            }
            if (found.length > 0)
                report.push(what + " at " + size.tag + ", text x" + Theme.textScale + ":\n  " + found.join("\n  "))
            if (extra)
                extra(size)
        }
        resize(sizes[1])
        verify(report.length === 0, report.join("\n"))
    }

    function cards(item) {
        let found = []
        let queue = [item]
        while (queue.length > 0) {
            const i = queue.shift()
            if (!i.visible)
                continue
            if (L.isCard(i))
                found.push(i)
            for (let c = 0; c < i.children.length; ++c)
                queue.push(i.children[c])
        }
        return found
    }

    function rect(item) {
        return L.rectIn(item, testCase)
    }

    function signedIn(todayBody) {
        Fixture.reset()
        Fixture.setFallback("GET", "attendance/today", 200, todayBody)
        Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
        Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        Fixture.setFallback("GET", "auth/me", 200, JSON.stringify({
            id: "u-1", fullName: "Asha Rao", email: "asha.rao@example.com", phone: "+92 300 1234567",
            role: "SITE_MANAGER", status: "APPROVED" }))
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([
            H.record("r-5", "2025-03-05", "MISSING_CHECK_OUT", { checkInAt: "2025-03-05T09:31:00Z", lateMinutes: 31 }),
            H.record("r-4", "2025-03-04", "LATE", { checkInAt: "2025-03-04T09:12:00Z", checkOutAt: "2025-03-04T17:17:00Z",
                                                    workingMinutes: 485, lateMinutes: 12 }),
            H.record("r-3", "2025-03-03", "ON_TIME", { checkInAt: "2025-03-03T08:51:00Z", checkOutAt: "2025-03-03T18:02:00Z",
                                                       workingMinutes: 551 }),
            H.record("r-2", "2025-03-02", "ON_LEAVE", {})
        ]))
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        if (!root)
            root = createTemporaryObject(rootComponent, testCase)
        AuthStore.logout()
        tryVerify(() => root.current && root.current.objectName === "signedOutStack")
        Fixture.signIn("Asha Rao")
        tryVerify(() => root.current.objectName === "mainTabView")
        tryVerify(() => !root.busy)
        const home = findChild(tabs(), "homeView")
        home.bannerLife = 600000
        tryVerify(() => tabs().attendance.today !== undefined && tabs().attendance.live !== undefined
                  && !tabs().attendance.checkingDistance)
        return home
    }

    function init() {
        resize(sizes[1])
    }

    function cleanup() {
        if (root)
            AuthStore.logout()
        root = null
    }

    function test_today() {
        const home = signedIn(H.today(false, true, H.record("r-9", "2025-03-07", "MISSING_CHECK_OUT",
                                                            { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })))
        checkAtEverySize(root, "today", [], size => {
            // On a phone on its side the punch button is reached without scrolling past the
            // ring card.
            const scroll = control(home, "homeScroll")
            const punch = control(home, "punchButton")
            const ringCard = control(home, "geofenceCard")
            const punchBottom = punch.mapToItem(scroll.contentItem, 0, punch.height).y
            const ringBottom = ringCard.mapToItem(scroll.contentItem, 0, ringCard.height).y
            if (size.w > size.h)
                verify(punchBottom <= Math.max(scroll.height, ringBottom) + 0.5,
                       size.tag + ": the punch button ends at " + punchBottom + ", below the ring card's " + ringBottom)
        })
    }

    function test_punchBannerLeavesTheButtonInSight_data() {
        return sizes
    }

    // After a punch the banner comes up at the bottom; the button (here the notice that takes
    // its place) is above it, in sight, whatever the screen.
    function test_punchBannerLeavesTheButtonInSight(size) {
        resize(size)
        const home = signedIn(H.today(true, false))
        const scroll = control(home, "homeScroll")
        scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
        Fixture.enqueue("POST", "attendance/punch", 200, H.punchLate)
        Fixture.setFallback("GET", "attendance/today", 200, H.today(false, true, H.record("r-9", "2025-03-07", "LATE",
                            { checkInAt: "2025-03-07T09:12:00Z", lateMinutes: 12 })))
        const punch = control(home, "punchButton")
        punch.action()
        tryVerify(() => tabs().attendance.banner !== undefined && !tabs().attendance.punching, 5000)
        const banner = control(home, "bannerLoader")
        tryVerify(() => banner.item !== null)
        waitForRendering(testCase)
        tryVerify(() => !scroll.moving)
        const b = rect(banner)
        const p = rect(punch)
        const view = rect(scroll)
        verify(p.y + p.h <= b.y, size.tag + ": the punch button (" + p.y + "+" + p.h + ") runs under the banner at " + b.y)
        verify(p.y >= view.y, size.tag + ": the punch button is scrolled away under the bar")
        const found = L.problems(control(banner, "bannerText").parent, testCase, [])
        verify(found.length === 0, found.join("\n"))
    }

    function test_history() {
        signedIn(H.today(true, false))
        mouseClick(findChild(tabs(), "tab_History"))
        const history = findChild(tabs(), "historyView")
        tryVerify(() => history && history.history.length === 4)
        // The date line yields to the badge: the badge is never cut short.
        checkAtEverySize(history, "history", ["dateLine"], size => {
            const list = control(history, "historyList")
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, 0)
                const badge = findChild(list.itemAtIndex(i), "badgeText")
                verify(badge && !badge.truncated, size.tag + ": row " + i + "'s badge")
            }
            list.positionViewAtBeginning()
        })
    }

    function test_summary() {
        signedIn(H.today(true, false))
        mouseClick(findChild(tabs(), "tab_Summary"))
        const summary = findChild(tabs(), "summaryView")
        tryVerify(() => summary && summary.summary !== undefined)
        checkAtEverySize(summary, "summary", [])
    }

    function test_profileAndItsSheet() {
        signedIn(H.today(true, false))
        mouseClick(findChild(tabs(), "tab_Profile"))
        const tab = control(tabs(), "profileTab")
        tryVerify(() => tab.item && tab.item.presenter.email === "asha.rao@example.com")
        checkAtEverySize(root, "profile", [])

        const sheet = control(tab.item, "logoutConfirmation")
        tab.item.showLogoutConfirm = true
        tryVerify(() => sheet.opened)
        checkAtEverySize(sheet.contentItem, "the sign-out sheet", [], size => {
            // The sheet's panel lies over the whole tab bar.
            const panel = rect(sheet.background)
            const bar = rect(control(tabs(), "tabBar"))
            verify(L.inside(bar, panel, 0.5), size.tag + ": the tab bar shows beside the sign-out sheet")
        })
        tab.item.showLogoutConfirm = false
        tryVerify(() => !sheet.visible)
    }

    function test_accountScreens_data() {
        return [
            { tag: "sign-in", component: loginComponent },
            { tag: "sign-up", component: signupComponent },
            { tag: "code", component: otpComponent },
            { tag: "forgot password", component: forgotComponent },
            { tag: "change password", component: changeComponent }
        ]
    }

    function test_accountScreens(data) {
        Fixture.reset()
        const screen = createTemporaryObject(data.component, testCase)
        verify(screen)
        checkAtEverySize(screen, data.tag, [])
    }
}
