import QtQuick
import QtTest
import Orvane

// Not a test: signs in to a running sandbox (ORVANE_SCREENSHOT_SANDBOX, seeded with --demo) as
// the demo employee, as a user would, and saves the main screens with live data to
// Fixture.screenshotDir. The position is the demo office's, so the phone stands inside.
TestCase {
    id: testCase
    name: "LiveScreenshots"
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
        wait(500)
        grabImage(root).save(Fixture.screenshotDir + "/" + name + ".png")
    }

    function typeInto(view, name, text) {
        const input = findChild(findChild(view, name), "input")
        mouseClick(input)
        tryVerify(() => input.activeFocus)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_live() {
        verify(Fixture.screenshotDir.length > 0, "set ORVANE_SCREENSHOT_DIR")
        Fixture.clearTokens()
        Fixture.setLocation(4, 52.3731, 4.8922, 6)
        root = createTemporaryObject(rootComponent, testCase)
        Fixture.bootstrap()
        tryVerify(() => root.current && root.current.objectName === "signedOutStack")
        const login = root.current.currentItem
        typeInto(login, "emailField", "demo@orvane.test")
        typeInto(login, "passwordField", "Demo-1234")
        mouseClick(findChild(login, "signInButton"))
        tryVerify(() => root.current && root.current.objectName === "mainTabView", 10000)
        const tabs = root.current
        tryVerify(() => tabs.attendance.today !== undefined && tabs.attendance.live !== undefined, 20000)
        shoot("live-01-today")

        const home = findChild(tabs, "homeView")
        home.bannerLife = 600000
        const punch = findChild(home, "punchButton")
        if (punch.visible) {
            mouseClick(punch)
            tryVerify(() => tabs.attendance.banner !== undefined && !tabs.attendance.punching, 20000)
            shoot("live-02-punched")
        }

        mouseClick(findChild(tabs, "tab_History"))
        tryVerify(() => findChild(tabs, "historyView") && findChild(tabs, "historyView").loaded, 10000)
        shoot("live-03-history")

        mouseClick(findChild(tabs, "tab_Summary"))
        tryVerify(() => findChild(tabs, "summaryView") && findChild(tabs, "summaryView").summary !== undefined, 10000)
        shoot("live-04-summary")

        mouseClick(findChild(tabs, "tab_Profile"))
        wait(1500)
        shoot("live-05-profile")
    }
}
