import QtQuick
import QtTest
import Orvane
import "helpers.js" as H

// What the server sends is text, whatever it holds: markup is shown as the characters it is and
// fetches nothing, and a value of hundreds of thousands of characters lays out at once.
TestCase {
    id: testCase
    name: "UntrustedText"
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
        id: historyComponent
        Item {
            width: 390
            height: 844
            property alias view: history
            AttendanceStore { id: historyStore }
            HistoryView {
                id: history
                anchors.fill: parent
                attendance: historyStore
            }
        }
    }

    Component {
        id: summaryComponent
        Item {
            width: 390
            height: 844
            property alias view: summary
            AttendanceStore { id: summaryStore }
            SummaryView {
                id: summary
                anchors.fill: parent
                attendance: summaryStore
            }
        }
    }

    // Rendered as rich text, this would restyle the line and fetch the image from the fixture
    // server, which records every request it gets.
    function markup(word) {
        const root = Fixture.baseURL.replace(/\/api$/, "")
        return "<font color=red>" + word + "</font><img src='" + root + "/x/" + word + ".png'>"
    }

    function fetches() {
        let n = 0
        for (const word of ["office", "nearest", "status", "banner", "name", "date", "month"])
            n += Fixture.count("GET", "/x/" + word + ".png")
        return n
    }

    function shown(root, name) {
        const item = findChild(root, name)
        verify(item, "no " + name)
        compare(item.textFormat, Text.PlainText, name + " is plain text")
        return item.text
    }

    function openHome(office, nearest, status) {
        Fixture.setFallback("GET", "attendance/today", 200, JSON.stringify({
            workDate: "2025-03-07", open: true, canCheckIn: true, canCheckOut: false,
            office: { name: office, checkInTime: "09:00:00", checkOutTime: "18:00:00", radiusMeters: 150 },
            record: H.record("r-1", "2025-03-07", status, {})
        }))
        Fixture.setFallback("GET", "attendance/distance", 200, JSON.stringify({
            inside: true, distanceMeters: 12, radiusMeters: 150, office: nearest
        }))
        const holder = createTemporaryObject(homeComponent, testCase)
        verify(holder)
        // The normal wait: a screen that takes longer to lay out fails here.
        tryCompare(holder.store, "loadingToday", false)
        tryVerify(() => Fixture.count("GET", "attendance/distance") === 1)
        tryCompare(holder.store, "checkingDistance", false)
        return holder
    }

    function punchRefusedWith(holder, message) {
        Fixture.enqueue("POST", "attendance/punch", 409, H.error(409, message))
        mouseClick(findChild(holder.view, "punchButton"))
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        return banner.item
    }

    function init() {
        Fixture.reset()
        Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
    }

    function cleanup() {
        AuthStore.logout()
    }

    function test_markupIsShownAsText() {
        Fixture.signIn(markup("name"))
        tryVerify(() => AuthStore.user !== undefined && AuthStore.user !== null)
        const holder = openHome(markup("office"), markup("nearest"), markup("status"))
        verify(shown(holder.view, "greeting").endsWith(", " + markup("name").split(" ")[0]))
        compare(shown(holder.view, "officeName"), markup("office"))
        compare(shown(holder.view, "nearestLine"), "Nearest: " + markup("nearest") + " \u00B7 radius 150m")
        compare(shown(findChild(holder.view, "todayBadge"), "badgeText"), markup("status").replace(/_/g, " "))
        const banner = punchRefusedWith(holder, markup("banner"))
        compare(shown(banner, "bannerText"), markup("banner"))

        Fixture.setFallback("GET", "attendance/me", 200,
                            JSON.stringify([H.record("r-1", markup("date"), markup("status"), {})]))
        const history = createTemporaryObject(historyComponent, testCase)
        tryCompare(history.view, "loaded", true)
        const list = findChild(history.view, "historyList")
        tryVerify(() => list.itemAtIndex(0) !== null)
        const row = list.itemAtIndex(0)
        compare(shown(row, "dateLine"), markup("date"))
        compare(shown(findChild(row, "statusBadge"), "badgeText"), markup("status").replace(/_/g, " "))

        Fixture.setFallback("GET", "attendance/me/summary", 200, JSON.stringify({
            month: markup("month"), presentDays: 1, lateDays: 0, totalLateMinutes: 0, absentDays: 0,
            leaveDays: 0, halfDays: 0, totalWorkingMinutes: 60
        }))
        const summary = createTemporaryObject(summaryComponent, testCase)
        tryCompare(summary.view, "loaded", true)
        compare(shown(summary.view, "monthTitle"), markup("month"))

        wait(300) // time enough for any image request to arrive
        compare(fetches(), 0)
    }

    function test_hugeValuesLayOutAtOnce() {
        const huge = "W".repeat(400000)
        const holder = openHome(huge, huge, huge)
        const office = shown(holder.view, "officeName")
        compare(office.length, 200)
        verify(office.endsWith("\u2026"))
        compare(office.slice(0, 199), huge.slice(0, 199))
        verify(shown(holder.view, "nearestLine").length < 260)
        const officeItem = findChild(holder.view, "officeName")
        verify(officeItem.width <= holder.view.width, "the office name stays on the screen")
        verify(officeItem.lineCount > 1, "a name without breaks wraps anywhere")

        const badge = findChild(holder.view, "todayBadge")
        verify(badge.width <= badge.maximumLabelWidth + 40, "badge is " + badge.width + " px wide")
        verify(findChild(badge, "badgeText").truncated, "the badge's label is elided")

        // A refused refresh of today brings the server's message as a banner (the punch button
        // sits below the fold under the wrapped office name).
        holder.store.clearBanner()
        Fixture.setFallback("GET", "attendance/today", 503, H.error(503, huge))
        holder.store.loadTodayAsync()
        const banner = findChild(holder.view, "bannerLoader")
        tryVerify(() => banner.item !== null)
        const bannerText = shown(banner.item, "bannerText")
        compare(bannerText.length, 200)
        verify(bannerText.endsWith("\u2026"))
        // So does the reason beside the retry.
        const failure = findChild(holder.view, "todayFailure")
        tryVerify(() => failure.visible)
        compare(findChild(failure, "failureReason").text.length, 200)
    }
}
