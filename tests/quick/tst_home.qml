import QtQuick
import QtTest
import Orvane
import "helpers.js" as H

// The today screen: the action rule, the ring, the punch and its banner, pull-to-refresh.
TestCase {
    id: testCase
    name: "HomeView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: homeComponent
        Item {
            width: 390
            height: 844
            property alias view: home
            property alias store: store
            AttendanceStore { id: store }
            HomeView {
                id: home
                anchors.fill: parent
                attendance: store
                bannerLife: 60000
            }
        }
    }

    Component {
        id: bareHome
        HomeView { width: 390; height: 844 }
    }

    Component {
        id: bareBanner
        BannerView { width: 354 }
    }

    function text(view, name) {
        const item = findChild(view, name)
        verify(item, name)
        return item.text
    }

    function pullDown(flickable) {
        const x = flickable.width / 2
        mousePress(flickable, x, 30)
        for (let i = 1; i <= 15; ++i)
            mouseMove(flickable, x, 30 + i * 16, 10, Qt.LeftButton)
        mouseRelease(flickable, x, 30 + 15 * 16)
    }

    function makeHome(todayBody, status) {
        Fixture.setFallback("GET", "attendance/today", status || 200, todayBody)
        const holder = createTemporaryObject(homeComponent, testCase)
        verify(holder)
        // Shown: today, then the distance check.
        tryCompare(holder.store, "loadingToday", false)
        tryVerify(() => Fixture.count("GET", "attendance/distance") === 1)
        tryCompare(holder.store, "checkingDistance", false)
        return holder
    }

    function init() {
        Fixture.reset()
        Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
        Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
    }

    function test_actionByRule_data() {
        return [
            { tag: "can check in", body: H.today(true, false), title: "Check In", colour: Theme.success },
            { tag: "can check out", body: H.today(false, true), title: "Check Out", colour: Theme.warning },
            { tag: "check-out wins", body: H.today(true, true), title: "Check Out", colour: Theme.warning },
            { tag: "neither: complete", body: H.today(false, false), title: "", colour: Theme.success }
        ]
    }

    function test_actionByRule(data) {
        const holder = makeHome(data.body)
        tryVerify(() => holder.store.today !== undefined)
        const button = findChild(holder.view, "punchButton")
        const notice = findChild(holder.view, "completionNotice")
        if (data.title === "") {
            verify(!button.visible)
            verify(notice.visible)
            compare(notice.Accessible.name, "Attendance complete for today")
        } else {
            verify(button.visible)
            verify(!notice.visible)
            compare(button.title, data.title)
            compare(button.color, data.colour)
            verify(button.enabled)
        }
    }

    function test_todayCardAndOffice() {
        const holder = makeHome(H.today(false, true, H.record("r-1", "2025-03-07", "LATE", { checkInAt: "2025-03-07T09:05:00Z" })))
        tryVerify(() => holder.store.today !== undefined)
        compare(text(holder.view, "checkInValue"), "9:05 AM")
        compare(text(holder.view, "checkOutValue"), "\u2014")
        compare(text(holder.view, "workedValue"), "\u2014")
        compare(findChild(holder.view, "todayBadge").label, "LATE")
        compare(text(holder.view, "officeName"), "Head Office")
        compare(text(holder.view, "officeHours"), "Hours 09:00\u201318:00 \u00B7 within 150m")
        verify(text(holder.view, "greeting").startsWith("Good "))
    }

    // The screen lives for the whole session: its header must follow the clock, not the moment
    // it was made.
    function test_headerFollowsTheClock() {
        const holder = makeHome(H.today(true, false))
        const clock = holder.view.clock
        clock.autoTick = false
        const steps = [
            { at: new Date(2025, 2, 7, 11, 59), greeting: "Good morning", date: "Friday, 7 Mar 2025" },
            { at: new Date(2025, 2, 7, 12, 0), greeting: "Good afternoon", date: "Friday, 7 Mar 2025" },
            { at: new Date(2025, 2, 7, 16, 59), greeting: "Good afternoon", date: "Friday, 7 Mar 2025" },
            { at: new Date(2025, 2, 7, 17, 0), greeting: "Good evening", date: "Friday, 7 Mar 2025" },
            { at: new Date(2025, 2, 7, 23, 59), greeting: "Good evening", date: "Friday, 7 Mar 2025" },
            { at: new Date(2025, 2, 8, 0, 0), greeting: "Good morning", date: "Saturday, 8 Mar 2025" }
        ]
        for (const step of steps) {
            clock.now = step.at
            compare(text(holder.view, "greeting"), step.greeting, step.at.toString())
            compare(text(holder.view, "dateLine"), step.date, step.at.toString())
        }
    }

    function test_headerCatchesUpWhenTheAppIsActiveAgain() {
        const holder = makeHome(H.today(true, false))
        const clock = holder.view.clock
        clock.autoTick = false
        clock.now = new Date(2001, 0, 1, 8, 0)
        compare(text(holder.view, "dateLine"), "Monday, 1 Jan 2001")
        Fixture.setApplicationState(Qt.ApplicationSuspended)
        compare(text(holder.view, "dateLine"), "Monday, 1 Jan 2001")
        Fixture.setApplicationState(Qt.ApplicationActive)
        verify(Math.abs(clock.now.getTime() - Date.now()) < 5000, clock.now.toString())
        verify(text(holder.view, "dateLine") !== "Monday, 1 Jan 2001")
        compare(text(holder.view, "dateLine"), Qt.formatDate(clock.now, "dddd, d MMM yyyy"))
    }

    // While today's state is unknown nobody knows which punch is due: no badge, no punch, and a
    // retry with the reason.
    function test_failedTodayDisablesPunchAndOffersRetry() {
        const holder = makeHome(H.error(500, "Server is having a moment"), 500)
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        compare(findChild(banner.item, "bannerText").text, "Server is having a moment")
        compare(banner.item.Accessible.role, Accessible.Notification)
        compare(text(holder.view, "officeName"), "\u2014")
        verify(!findChild(holder.view, "officeHours").visible)
        verify(!findChild(holder.view, "todayBadge").visible)
        compare(text(holder.view, "checkInValue"), "\u2014")
        const failure = findChild(holder.view, "todayFailure")
        verify(failure.visible)
        compare(findChild(failure, "failureReason").text, "Server is having a moment")
        const button = findChild(holder.view, "punchButton")
        verify(button.disabled)
        mouseClick(button)
        wait(100)
        compare(Fixture.count("POST", "attendance/punch"), 0)

        Fixture.setFallback("GET", "attendance/today", 200, H.today(false, true, H.record("t", "2025-03-07", "ON_TIME", {})))
        mouseClick(findChild(failure, "retryButton"))
        tryVerify(() => !failure.visible)
        compare(Fixture.count("GET", "attendance/today"), 2)
        verify(!button.disabled)
        compare(button.title, "Check Out")
        verify(findChild(holder.view, "todayBadge").visible)
    }

    // A reload that fails after a good one keeps what was shown, but no punch goes on it.
    function test_failedReloadKeepsTheDayButNotThePunch() {
        const holder = makeHome(H.today(false, true, H.record("t", "2025-03-07", "LATE", {})))
        const button = findChild(holder.view, "punchButton")
        verify(!button.disabled)
        Fixture.setFallback("GET", "attendance/today", 503, H.error(503, "Try again later"))
        holder.store.loadTodayAsync()
        tryVerify(() => findChild(holder.view, "todayFailure").visible)
        compare(findChild(holder.view, "todayBadge").label, "LATE")
        compare(button.title, "Check Out")
        verify(button.disabled)
    }

    function test_ringInside() {
        const holder = makeHome(H.today(true, false))
        tryVerify(() => holder.store.live !== undefined)
        compare(text(holder.view, "distanceText"), "37m")
        compare(text(holder.view, "ringCaption"), "Inside geofence")
        compare(text(holder.view, "nearestLine"), "Nearest: Head Office \u00B7 radius 150m")
        compare(findChild(holder.view, "ringIcon").name, "checkmark.shield.fill")
        compare(findChild(holder.view, "ring").stateColor, Theme.success)
        compare(findChild(holder.view, "ring").Accessible.name, "37m, Inside geofence")
        compare(Fixture.lastQueryItem("GET", "attendance/distance", "lat"), "12.9716")
    }

    function test_ringOutside() {
        Fixture.setFallback("GET", "attendance/distance", 200, H.outside)
        const holder = makeHome(H.today(true, false))
        tryVerify(() => holder.store.live !== undefined)
        compare(text(holder.view, "distanceText"), "412m")
        compare(text(holder.view, "ringCaption"), "Outside")
        compare(text(holder.view, "nearestLine"), "Nearest: \u2014 \u00B7 radius 150m")
        compare(findChild(holder.view, "ring").stateColor, Theme.warning)
    }

    function test_locationDenied() {
        Fixture.setLocation(2, 0, 0, 5)
        Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
        const holder = createTemporaryObject(homeComponent, testCase)
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        compare(findChild(banner.item, "bannerText").text,
                "Location permission is off. Enable it in Settings to mark attendance.")
        verify(findChild(holder.view, "locationOffLine").visible)
        compare(text(holder.view, "locationOffLine"), "Location is off. Enable it in Settings \u203A Orvane \u203A Location.")
        tryCompare(holder.store, "checkingDistance", false)
        compare(text(holder.view, "ringCaption"), "Tap refresh")
        compare(findChild(holder.view, "ringIcon").name, "location.slash.fill")
        compare(Fixture.count("GET", "attendance/distance"), 0)
    }

    function test_locatingWhileTheFirstCheckRuns() {
        Fixture.holdLocation(4)
        Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
        const holder = createTemporaryObject(homeComponent, testCase)
        tryCompare(holder.store, "checkingDistance", true)
        compare(text(holder.view, "ringCaption"), "Locating\u2026")
        verify(!findChild(holder.view, "refreshLocationButton").enabled)
    }

    function test_punchShowsBanner() {
        const holder = makeHome(H.today(true, false))
        Fixture.enqueue("POST", "attendance/punch", 200, H.punchLate, 300)
        const button = findChild(holder.view, "punchButton")
        mouseClick(button)
        tryCompare(holder.store, "punching", true)
        verify(button.loading)
        verify(!button.enabled)
        mouseClick(button)
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null, 5000)
        compare(findChild(banner.item, "bannerText").text, "Checked in at Head Office \u00B7 LATE \u00B7 12m late")
        compare(findChild(banner.item, "bannerIcon").name, "checkmark.circle.fill")
        tryCompare(holder.store, "punching", false)
        compare(Fixture.count("POST", "attendance/punch"), 1)
        const body = Fixture.lastBody("POST", "attendance/punch")
        compare(body.lat, 12.9716)
        compare(body.isMockLocation, false)
    }

    function test_bannerGoesAfterItsLife() {
        const holder = makeHome(H.error(503, "Try again later"), 503)
        holder.view.bannerLife = 300
        const banner = findChild(holder.view, "bannerLoader")
        holder.store.clearBanner()
        Fixture.setFallback("GET", "attendance/today", 503, H.error(503, "Try again later"))
        holder.store.loadTodayAsync()
        tryVerify(() => banner.item !== null)
        compare(banner.item.life, 300)
        tryVerify(() => banner.item === null, 2000)
        compare(holder.store.banner, undefined)
    }

    function test_bannerLivesFourSeconds() {
        // The screen's and the banner's own default.
        compare(createTemporaryObject(bareHome, testCase).bannerLife, 4000)
        compare(createTemporaryObject(bareBanner, testCase).life, 4000)
        const holder = makeHome(H.error(503, "Try again later"), 503)
        holder.view.bannerLife = 4000
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        compare(banner.item.life, 4000)
        wait(3000)
        verify(banner.item !== null)
        tryVerify(() => banner.item === null, 3000)
    }

    // Behind another tab the banner waits; shown again, it gets a fresh life.
    function test_bannerWaitsWhileHidden() {
        const holder = makeHome(H.error(503, "Try again later"), 503)
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
        holder.view.bannerLife = 400
        holder.view.visible = false
        wait(900)
        verify(holder.store.banner !== undefined, "expired while hidden")
        holder.view.visible = true
        wait(250)
        verify(holder.store.banner !== undefined, "no fresh life on showing again")
        tryVerify(() => holder.store.banner === undefined, 2000)
        compare(banner.item, null)
    }

    function test_bannerCloseButton() {
        const holder = makeHome(H.error(503, "Try again later"), 503)
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        const close = findChild(banner.item, "bannerClose")
        compare(close.Accessible.name, "Close")
        mouseClick(close)
        compare(banner.item, null)
        compare(holder.store.banner, undefined)
    }

    function test_pullToRefreshLoadsTodayOnly() {
        const holder = makeHome(H.today(true, false))
        const todays = Fixture.count("GET", "attendance/today")
        const distances = Fixture.count("GET", "attendance/distance")
        Fixture.setFallback("GET", "attendance/today", 200, H.today(false, true), 300)
        const pull = findChild(holder.view, "homePull")
        pullDown(findChild(holder.view, "homeScroll"))
        tryCompare(pull, "refreshing", true)
        tryCompare(pull, "refreshing", false, 3000)
        compare(Fixture.count("GET", "attendance/today"), todays + 1)
        compare(Fixture.count("GET", "attendance/distance"), distances)
        compare(findChild(holder.view, "punchButton").title, "Check Out")
    }
}
