import QtQuick
import QtTest
import Orvane
import "helpers.js" as H

// The history screen: empty state, rows, load once, pull-to-refresh only with records.
TestCase {
    id: testCase
    name: "HistoryView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: historyComponent
        Item {
            width: 390
            height: 844
            property alias view: history
            property alias store: store
            AttendanceStore { id: store }
            HistoryView {
                id: history
                anchors.fill: parent
                attendance: store
            }
        }
    }

    function pullDown(flickable) {
        const x = flickable.width / 2
        mousePress(flickable, x, 30)
        for (let i = 1; i <= 15; ++i)
            mouseMove(flickable, x, 30 + i * 16, 10, Qt.LeftButton)
        mouseRelease(flickable, x, 30 + 15 * 16)
    }

    function rows(view) {
        const list = findChild(view, "historyList")
        const found = []
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, 0)
            const item = list.itemAtIndex(i)
            if (item)
                found.push(findChild(item, "historyRow"))
        }
        return found
    }

    function init() {
        Fixture.reset()
    }

    function test_emptyStateAndNoPull() {
        Fixture.setFallback("GET", "attendance/me", 200, "[]")
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        verify(findChild(holder.view, "historyEmpty").visible)
        verify(!findChild(holder.view, "historyList").visible)
        verify(!findChild(holder.view, "historyPull").enabled)
        pullDown(holder.view)
        wait(200)
        compare(Fixture.count("GET", "attendance/me"), 1)
    }

    // A failed load says so, instead of claiming there are no records, and offers a retry.
    function test_failedLoadShowsTheReasonAndRetries() {
        Fixture.enqueue("GET", "attendance/me", 502, "<html>Bad Gateway</html>")
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([H.record("r-1", "2025-03-07", "ON_TIME", {})]))
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        verify(!findChild(holder.view, "historyEmpty").visible)
        const failure = findChild(holder.view, "historyFailure")
        verify(failure.visible)
        compare(findChild(failure, "failureReason").text, "Request failed (502).")
        mouseClick(findChild(failure, "retryButton"))
        tryVerify(() => rows(holder.view).length === 1)
        verify(!failure.visible)
        verify(!findChild(holder.view, "historyEmpty").visible)
    }

    function test_failedRefreshKeepsTheListWithTheReason() {
        Fixture.enqueue("GET", "attendance/me", 200, JSON.stringify([H.record("r-1", "2025-03-07", "ON_TIME", {})]))
        Fixture.setFallback("GET", "attendance/me", 503, H.error(503, "Busy"))
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        holder.store.loadHistoryAsync()
        tryVerify(() => { const f = findChild(holder.view, "historyListFailure"); return f && f.visible })
        compare(findChild(findChild(holder.view, "historyListFailure"), "failureReason").text, "Busy")
        compare(rows(holder.view).length, 1)
    }

    function test_rowsShowDatesTimesMinutesAndStatus() {
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([
            H.record("r-3", "2025-03-07", "LATE", { checkInAt: "2025-03-07T09:12:00Z", checkOutAt: "2025-03-07T17:17:00Z",
                                                   workingMinutes: 485, lateMinutes: 12 }),
            H.record("r-2", "2025-03-06", "MISSING_CHECK_OUT", { checkInAt: "2025-03-06T08:55:00Z", lateMinutes: 7, workingMinutes: 0 }),
            H.record("r-1", "06.03.2025", "ON_TIME", {})
        ]))
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        verify(!findChild(holder.view, "historyEmpty").visible)
        const found = rows(holder.view)
        compare(found.length, 3)

        compare(findChild(found[0], "dateLine").text, "Fri, 7 Mar 2025")
        compare(findChild(found[0], "checkInText").text, "9:12 AM")
        compare(findChild(found[0], "checkOutText").text, "5:17 PM")
        compare(findChild(found[0], "minutesLine").text, "Worked 8h 5m \u00B7 late 12m")
        compare(findChild(found[0], "minutesLine").color, Theme.textMuted)
        compare(findChild(found[0], "statusBadge").label, "LATE")

        compare(findChild(found[1], "checkOutText").text, "\u2014")
        compare(findChild(found[1], "minutesLine").text, "Late 7m")
        compare(findChild(found[1], "minutesLine").color, Theme.warning)
        compare(findChild(found[1], "statusBadge").label, "MISSING CHECK OUT")
        compare(findChild(found[1], "statusBadge").tint, Theme.danger)

        compare(findChild(found[2], "dateLine").text, "06.03.2025")
        verify(!findChild(found[2], "minutesLine").visible)
    }

    function test_loadsOnceAndPullReloads() {
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([H.record("r-1", "2025-03-07", "ON_TIME", {})]))
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        compare(Fixture.count("GET", "attendance/me"), 1)
        // Leaving the tab and coming back does not reload.
        holder.view.visible = false
        holder.view.visible = true
        wait(100)
        compare(Fixture.count("GET", "attendance/me"), 1)

        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([
            H.record("r-2", "2025-03-08", "ABSENT", {}), H.record("r-1", "2025-03-07", "ON_TIME", {})]), 200)
        const pull = findChild(holder.view, "historyPull")
        verify(pull.enabled)
        pullDown(findChild(holder.view, "historyList"))
        tryCompare(pull, "refreshing", true)
        tryCompare(pull, "refreshing", false, 3000)
        compare(Fixture.count("GET", "attendance/me"), 2)
        compare(findChild(holder.view, "historyList").count, 2)
    }

    function test_failedRefreshKeepsTheList() {
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([H.record("r-1", "2025-03-07", "ON_TIME", {})]))
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        Fixture.setFallback("GET", "attendance/me", 500, H.error(500, "Down"))
        const pull = findChild(holder.view, "historyPull")
        pullDown(findChild(holder.view, "historyList"))
        tryCompare(pull, "refreshing", true)
        tryCompare(pull, "refreshing", false, 3000)
        compare(findChild(holder.view, "historyList").count, 1)
    }

    function test_rowsTakeTheKeyboardAndTheListScrolls() {
        const records = []
        for (let day = 28; day >= 1; --day) {
            const date = "2025-03-" + (day < 10 ? "0" : "") + day
            records.push(H.record("r-" + day, date, "ON_TIME", { checkInAt: date + "T09:02:00Z", checkOutAt: date + "T17:45:00Z",
                                                                   workingMinutes: 523 }))
        }
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify(records))
        const holder = createTemporaryObject(historyComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        const list = findChild(holder.view, "historyList")
        compare(list.Accessible.role, Accessible.List)
        list.forceActiveFocus(Qt.TabFocusReason)
        tryVerify(() => list.currentItem && list.currentItem.activeFocus, 1000, "the first row takes the keyboard")
        compare(list.currentItem.Accessible.role, Accessible.ListItem)
        compare(list.currentItem.Accessible.name, "Friday 28 March, on time, in 09:02, out 17:45, worked 8h 43m")
        // Down walks every row, far past the first screenful, and the list keeps the row in view.
        for (let i = 1; i < records.length; ++i)
            keyClick(Qt.Key_Down)
        compare(list.currentIndex, records.length - 1)
        verify(list.currentItem.activeFocus)
        compare(list.currentItem.Accessible.name, "Saturday 1 March, on time, in 09:02, out 17:45, worked 8h 43m")
        verify(list.contentY > 0)
        const row = list.currentItem.mapToItem(list, 0, 0)
        verify(row.y >= 0 && row.y + list.currentItem.height <= list.height + 1, "the focused row is in view")
        keyClick(Qt.Key_Up)
        compare(list.currentIndex, records.length - 2)
    }
}
