import QtQuick
import QtTest
import Orvane
import "helpers.js" as H

// Every visible button, link and field of the main screens carries a name and a role that a
// screen reader can announce.
TestCase {
    id: testCase
    name: "Accessibility"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: tabsComponent
        MainTabView { width: 390; height: 844 }
    }

    Component {
        id: loginComponent
        LoginView { width: 390; height: 844 }
    }

    function controls(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            const isButton = child.autoRepeat !== undefined && child.checkable !== undefined
            const isField = child.echoMode !== undefined && child.placeholderText !== undefined
            if (isButton || isField)
                found.push(child)
            controls(child, found)
        }
        return found
    }

    function checkNamed(root) {
        const found = controls(root, [])
        verify(found.length > 0)
        for (const c of found) {
            verify(c.Accessible.name.length > 0, "unnamed control " + c)
            verify(c.Accessible.role !== Accessible.NoRole, "no role on " + c)
        }
        return found.map(c => c.Accessible.name)
    }

    function test_signIn() {
        const view = createTemporaryObject(loginComponent, testCase)
        compare(checkNamed(view).sort(),
                ["Create an account", "Email", "Forgot password?", "Password", "Show password", "Sign in"])
    }

    function test_tabsWithBanner() {
        Fixture.reset()
        Fixture.setLocation(4, 12.9716, 77.5946, 8.5)
        Fixture.setFallback("GET", "attendance/today", 500, H.error(500, "Down"))
        Fixture.setFallback("GET", "attendance/distance", 200, H.inside)
        Fixture.setFallback("GET", "attendance/me", 200, JSON.stringify([H.record("r-1", "2025-03-07", "ON_TIME", {})]))
        const tabs = createTemporaryObject(tabsComponent, testCase)
        tryVerify(() => tabs.attendance.banner !== undefined)
        const banner = findChild(tabs, "bannerView")
        compare(banner.Accessible.role, Accessible.Notification)
        compare(banner.Accessible.name, "Down")
        checkNamed(tabs)
        const badge = findChild(tabs, "todayBadge")
        compare(badge.Accessible.name, "Status: MISSING PUNCH")
        mouseClick(findChild(tabs, "tab_History"))
        tryVerify(() => findChild(tabs, "historyView").loaded)
        checkNamed(tabs)
    }
}
