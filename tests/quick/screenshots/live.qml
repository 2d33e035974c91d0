import QtQuick
import QtTest
import Orvane

// Not a test: signs in to a running server (ORVANE_SCREENSHOT_SERVER, freshly seeded with
// --demo) as the demo employee, as a user would, and saves the main screens with live data to
// Fixture.screenshotDir. The position is a few tens of metres from the demo office, inside its
// radius. Run by scripts/screenshots.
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

    // `holds` is the state the picture is of: it has to be reached, and still hold once the
    // picture is taken, or the run fails instead of writing a wrong picture.
    function shoot(name, holds) {
        tryVerify(() => !root.busy)
        tryVerify(holds, 20000, name + ": the state was not reached")
        wait(500)
        verify(holds(), name + ": the state was left before the picture")
        const image = grabImage(root)
        verify(holds(), name + ": the state was left while taking the picture")
        image.save(Fixture.screenshotDir + "/" + name + ".png")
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
        Fixture.setLocation(4, 52.3734, 4.8925, 6)
        root = createTemporaryObject(rootComponent, testCase)
        Fixture.bootstrap()
        tryVerify(() => root.current && root.current.objectName === "signedOutStack")
        const login = root.current.currentItem
        typeInto(login, "emailField", "demo@orvane.test")
        typeInto(login, "passwordField", "Demo-1234")
        mouseClick(findChild(login, "signInButton"))
        tryVerify(() => root.current && root.current.objectName === "mainTabView", 10000)
        const tabs = root.current
        const home = findChild(tabs, "homeView")
        home.bannerLife = 600000
        // A fresh demo leaves today empty: the first punch is a check-in.
        shoot("live-01-today", () => tabs.attendance.today !== undefined && tabs.attendance.live !== undefined
              && tabs.attendance.live.inside && !tabs.attendance.checkingDistance
              && findChild(home, "punchButton").visible && findChild(home, "punchButton").title === "Check In")

        mouseClick(findChild(home, "punchButton"))
        shoot("live-02-punched", () => tabs.attendance.banner !== undefined && !tabs.attendance.punching
              && Presentation.bannerIcon(tabs.attendance.banner) === "checkmark.circle.fill"
              && findChild(home, "checkInValue").text !== "\u2014")

        mouseClick(findChild(tabs, "tab_History"))
        shoot("live-03-history", () => findChild(tabs, "historyView") && findChild(tabs, "historyView").loaded
              && findChild(tabs, "historyView").history.length > 0)

        mouseClick(findChild(tabs, "tab_Summary"))
        shoot("live-04-summary", () => findChild(tabs, "summaryView") && findChild(tabs, "summaryView").summary !== undefined)

        mouseClick(findChild(tabs, "tab_Profile"))
        shoot("live-05-profile", () => {
            const tab = findChild(tabs, "profileTab")
            // Every fact in full: none of them cut short.
            return tab && tab.item && tab.item.presenter.email === "demo@orvane.test"
                && ["roleRow", "phoneRow", "statusRow"].every(row => !findChild(findChild(tab.item, row), "value").truncated)
        })
    }
}
