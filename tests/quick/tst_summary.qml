import QtQuick
import QtTest
import Orvane
import "helpers.js" as H

// The summary screen: the spinner until the first answer, then the figures; pull-to-refresh
// in both states.
TestCase {
    id: testCase
    name: "SummaryView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: summaryComponent
        Item {
            width: 390
            height: 844
            property alias view: summary
            property alias store: store
            AttendanceStore { id: store }
            SummaryView {
                id: summary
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

    function currentMonth() {
        const now = new Date()
        return now.getFullYear() + "-" + String(now.getMonth() + 1).padStart(2, "0")
    }

    function init() {
        Fixture.reset()
    }

    function test_spinnerThenFigures() {
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary, 300)
        const holder = createTemporaryObject(summaryComponent, testCase)
        const spinner = findChild(holder.view, "summarySpinner")
        verify(spinner.visible)
        compare(spinner.palette.dark, Theme.accent)
        // 60 points below the top of the scroll content, under the 8-point padding.
        compare(spinner.mapToItem(findChild(holder.view, "summaryScroll").contentItem, 0, 0).y, 68)
        verify(!findChild(holder.view, "totalCard").visible)
        tryCompare(holder.view, "loaded", true)
        verify(!spinner.visible)
        compare(Fixture.lastQueryItem("GET", "attendance/me/summary", "month"), currentMonth())
        compare(findChild(holder.view, "monthTitle").text, "March 2025")
        compare(findChild(holder.view, "totalWorked").text, "80h 5m")
        const expected = { "Present": "10", "Late": "2", "Absent": "1", "On leave": "0", "Half days": "1", "Late (min)": "30" }
        for (const label in expected)
            compare(findChild(findChild(holder.view, "tile_" + label), "tileNumber").text, expected[label], label)
    }

    function test_failedFirstLoadShowsTheReasonAndPullRetries() {
        Fixture.enqueue("GET", "attendance/me/summary", 500, H.error(500, "Down"))
        const holder = createTemporaryObject(summaryComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        verify(!findChild(holder.view, "summarySpinner").visible)
        const failure = findChild(holder.view, "summaryFailure")
        verify(failure.visible)
        compare(findChild(failure, "failureReason").text, "Down")
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary, 200)
        const pull = findChild(holder.view, "summaryPull")
        pullDown(findChild(holder.view, "summaryScroll"))
        tryCompare(pull, "refreshing", true)
        tryCompare(pull, "refreshing", false, 3000)
        compare(Fixture.count("GET", "attendance/me/summary"), 2)
        verify(findChild(holder.view, "totalCard").visible)
        verify(!findChild(holder.view, "summarySpinner").visible)
        verify(!failure.visible)
    }

    function test_retryButtonLoadsAgain() {
        Fixture.enqueue("GET", "attendance/me/summary", 503, H.error(503, "Busy"))
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        const holder = createTemporaryObject(summaryComponent, testCase)
        const failure = findChild(holder.view, "summaryFailure")
        tryVerify(() => failure.visible)
        mouseClick(findChild(failure, "retryButton"))
        tryVerify(() => findChild(holder.view, "totalCard").visible)
        verify(!failure.visible)
        compare(Fixture.count("GET", "attendance/me/summary"), 2)
        compare(Fixture.lastQueryItem("GET", "attendance/me/summary", "month"), currentMonth())
    }

    function test_loadsOnce() {
        Fixture.setFallback("GET", "attendance/me/summary", 200, H.summary)
        const holder = createTemporaryObject(summaryComponent, testCase)
        tryCompare(holder.view, "loaded", true)
        holder.view.visible = false
        holder.view.visible = true
        wait(100)
        compare(Fixture.count("GET", "attendance/me/summary"), 1)
    }
}
