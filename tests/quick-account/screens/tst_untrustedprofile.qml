import QtQuick
import QtTest
import Orvane

// The profile shows the user's record as text, whatever it holds: markup is shown as the
// characters it is and fetches nothing, and huge values lay out at once.
AccountTestCase {
    id: testCase
    name: "UntrustedProfile"

    Component {
        id: profileComponent
        ProfileView {
            width: testCase.width
            height: testCase.height
        }
    }

    // Rendered as rich text, this would fetch the image from the fixture server, which records
    // every request it gets.
    function markup(word) {
        const root = Fixture.baseURL.replace(/\/api$/, "")
        return "<font color=red>" + word + "</font><img src='" + root + "/x/" + word + ".png'>"
    }

    function shown(root, name) {
        const item = control(root, name)
        compare(item.textFormat, Text.PlainText, name + " is plain text")
        return item.text
    }

    function openProfile(user) {
        Fixture.setFallback("GET", "auth/me", 200, JSON.stringify(user))
        const view = createTemporaryObject(profileComponent, testCase)
        verify(view)
        tryVerify(() => view.presenter.hasUser)
        return view
    }

    function init() {
        Fixture.reset()
        Fixture.storeTokens("access-1", "refresh-1")
    }

    function cleanup() {
        AuthStore.logout()
    }

    function test_markupIsShownAsText() {
        const view = openProfile({ id: "u-1", fullName: markup("name"), email: markup("email"),
                                   phone: markup("phone"), role: markup("role"), status: markup("status") })
        compare(shown(view, "nameText"), markup("name"))
        compare(shown(view, "emailText"), markup("email"))
        compare(shown(control(view, "phoneRow"), "value"), markup("phone"))
        verify(shown(control(view, "roleRow"), "value").length > 0)
        verify(shown(control(view, "statusRow"), "value").length > 0)
        compare(shown(control(view, "statusBadge"), "badgeText"), markup("status").replace(/_/g, " "))
        wait(300) // time enough for any image request to arrive
        for (const word of ["name", "email", "phone", "role", "status"])
            compare(Fixture.count("GET", "/x/" + word + ".png"), 0, word)
    }

    function test_hugeValuesLayOutAtOnce() {
        const huge = "W".repeat(400000)
        const view = openProfile({ id: "u-1", fullName: huge, email: huge, phone: huge, role: huge, status: huge })
        for (const name of ["nameText", "emailText"]) {
            const item = control(view, name)
            compare(item.text.length, 200, name)
            verify(item.text.endsWith("\u2026"), name)
            verify(item.width <= view.width, name + " stays on the screen")
            verify(item.lineCount > 1, name + " wraps anywhere")
        }
        const badge = control(view, "statusBadge")
        verify(badge.width <= badge.maximumLabelWidth + 40, "badge is " + badge.width + " px wide")
        verify(control(badge, "badgeText").truncated)
    }
}
