import QtQuick
import QtTest
import Orvane
import "helpers.js" as H

// Start-up with stored tokens that the server accepts: from the spinner straight to the tabs.
TestCase {
    id: testCase
    name: "RootViewRestore"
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

    function test_appWindow() {
        const component = Qt.createComponent("qrc:/Orvane/app/Window.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = component.createObject(null, { visible: false })
        verify(window)
        compare(window.width, 390)
        compare(window.height, 844)
        compare(window.color, Theme.background)
        window.destroy()
    }

    function test_restoredSessionGoesStraightToTheTabs() {
        Fixture.reset()
        Fixture.storeTokens("access-1", "refresh-1")
        Fixture.enqueue("GET", "auth/me", 200, JSON.stringify(
            { id: "u-1", fullName: "Asha Rao", email: "asha@example.com", role: "EMPLOYEE", status: "APPROVED" }), 100)
        Fixture.setFallback("GET", "attendance/today", 200, H.today(true, false))
        Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        const root = createTemporaryObject(rootComponent, testCase)
        compare(root.current.objectName, "loadingSpinner")
        Fixture.bootstrap()
        tryCompare(AuthStore, "phase", AuthPhase.signedIn)
        tryVerify(() => root.current && root.current.objectName === "mainTabView")
        verify(root.lastSwitchAnimated)
        compare(root.current.currentIndex, 0)
        verify(!findChild(root.current, "sessionNotice").visible)
        Fixture.clearTokens()
    }

    // A server that cannot be reached at start is no sign-out: the tabs come up from the stored
    // tokens, with the reason and a retry across the top.
    function test_unreachableServerShowsTheTabsWithANotice() {
        Fixture.reset()
        Fixture.storeTokens("access-1", "refresh-1")
        Fixture.enqueue("GET", "auth/me", 502, "<html>Bad Gateway</html>")
        Fixture.setFallback("GET", "attendance/today", 502, "<html>Bad Gateway</html>")
        Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        const root = createTemporaryObject(rootComponent, testCase)
        Fixture.bootstrap()
        tryVerify(() => Fixture.count("GET", "auth/me") === 1 && AuthStore.notice !== "")
        compare(AuthStore.phase, AuthPhase.signedIn)
        tryVerify(() => root.current && root.current.objectName === "mainTabView")
        const notice = findChild(root.current, "sessionNotice")
        verify(notice.visible)
        compare(findChild(notice, "sessionNoticeText").text, "Request failed (502).")
        // The today screen says what it could not load, and offers no punch meanwhile.
        tryVerify(() => findChild(root.current, "todayFailure").visible)
        verify(findChild(root.current, "punchButton").disabled)

        Fixture.enqueue("GET", "auth/me", 200, JSON.stringify(
            { id: "u-1", fullName: "Asha Rao", email: "asha@example.com", role: "EMPLOYEE", status: "APPROVED" }))
        mouseClick(findChild(notice, "sessionRetryButton"))
        tryVerify(() => !notice.visible)
        compare(AuthStore.user.fullName, "Asha Rao")
        compare(Fixture.count("GET", "auth/me"), 2)
        Fixture.clearTokens()
    }
}
