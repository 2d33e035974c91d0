import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// The signed-in tabs. Each creation brings a fresh AttendanceStore, shared by the tab screens
// and discarded with this view at sign-out. The first tab is selected whenever it is created.
Item {
    id: tabsView
    objectName: "mainTabView"
    property alias attendance: store
    property alias currentIndex: bar.currentIndex

    AttendanceStore { id: store }

    // Signed in, the keyboard starts on the today screen's title.
    function focusStart(): void {
        home.focusStart()
    }

    // A tab chosen says which page it opened: the focus stays on the tab bar.
    Announcer {
        id: pageAnnouncer
        objectName: "pageAnnouncer"
    }
    Connections {
        target: bar
        function onCurrentIndexChanged(): void {
            pageAnnouncer.announce(tabsView.labels[bar.currentIndex] + " page")
        }
    }

    // The tabs' labels, in the bar's order.
    readonly property list<string> labels: ["Attendance", "History", "Summary", "Profile"]
    readonly property string longestLabel: {
        var longest = ""
        for (var i = 0; i < labels.length; ++i)
            longest = longerOf(longest, labels[i])
        return longest
    }
    function longerOf(a: string, b: string): string {
        return b.length > a.length ? b : a
    }

    SessionNotice {
        id: notice
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    StackLayout {
        id: pages
        anchors.top: notice.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top
        currentIndex: bar.currentIndex

        // The today screen is made with the tabs; each other screen the first time its tab is
        // chosen, and kept from then on.
        HomeView {
            id: home
            attendance: store
        }
        // The other screens by URL: their types load the first time their tab is chosen, not with
        // the today screen.
        Loader {
            id: historyLoader
            objectName: "historyTab"
            readonly property bool chosen: bar.currentIndex === 1
            onChosenChanged: if (chosen && !item) tabsView.load(historyLoader, Qt.resolvedUrl("../screens/HistoryView.qml"), true)
        }
        Loader {
            id: summaryLoader
            objectName: "summaryTab"
            readonly property bool chosen: bar.currentIndex === 2
            onChosenChanged: if (chosen && !item) tabsView.load(summaryLoader, Qt.resolvedUrl("../screens/SummaryView.qml"), true)
        }
        Loader {
            id: profileLoader
            objectName: "profileTab"
            readonly property bool chosen: bar.currentIndex === 3
            onChosenChanged: if (chosen && !item) tabsView.load(profileLoader, Qt.resolvedUrl("../screens/ProfileView.qml"), false)
        }
    }

    // Makes a tab's screen, given the session's store when it shows attendance. Loader's
    // setSource is a JavaScript function, which compiled code cannot call: this function is left
    // to the interpreter.
    function load(tab: Loader, screen: string, withStore: bool): void {
        if (withStore)
            tab.setSource(screen, { attendance: store })
        else
            tab.setSource(screen)
    }

    // One tab of the bar: its symbol above its label. Space or Return, or a screen reader's press,
    // chooses it; Left and Right ask to move the keyboard to the tab beside it.
    component Tab: TabButton {
        id: tab
        required property string label
        required property string symbol
        // The bar's tab with the one Tab stop, and its labels' size.
        property int focusIndex
        property int labelSize
        signal chosen()
        signal stepped(int step)
        objectName: "tab_" + label
        focusPolicy: TabBar.index === focusIndex ? Qt.TabFocus : Qt.NoFocus
        readonly property color tint: checked ? Theme.accent : Theme.tabInactive
        background: Item {}
        contentItem: Column {
            spacing: 2
            topPadding: 6
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tab.symbol
                color: tab.tint
                size: 24
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tab.label
                color: tab.tint
                font.pixelSize: tab.labelSize
                font.weight: Font.Medium
            }
        }
        Accessible.role: Accessible.PageTab
        Accessible.name: label
        Keys.onReturnPressed: tab.chosen()
        Keys.onEnterPressed: tab.chosen()
        Keys.onLeftPressed: tab.stepped(-1)
        Keys.onRightPressed: tab.stepped(1)
        Accessible.onPressAction: tab.chosen()
        FocusRing {
            shown: tab.visualFocus
            margin: -2
        }
    }

    TabBar {
        id: bar
        objectName: "tabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // 56 at the standard text size; a larger label line makes it taller.
        height: 44 + Theme.textSize(12)
        // All labels at one size: the platform's, or smaller where the longest would not fit
        // its tab, never below the standard size.
        readonly property int labelSize: Math.max(10, Math.min(Theme.textSize(10),
            Math.floor(Theme.textSize(10) * (width / tabsView.labels.length - 6) / Math.max(1, longestLabel.advanceWidth))))
        TextMetrics {
            id: longestLabel
            font.pixelSize: Theme.textSize(10)
            font.weight: Font.Medium
            text: tabsView.longestLabel
        }
        // One Tab stop for the whole bar, on the tab the arrows last moved to (the chosen one
        // until they move); Left and Right move between tabs, Space or Return chooses one.
        property int focusIndex: currentIndex
        onCurrentIndexChanged: focusIndex = currentIndex
        // Leaving the bar, its Tab stop goes back to the chosen tab.
        onActiveFocusChanged: if (!activeFocus) focusIndex = currentIndex
        function moveFocus(step: int): void {
            // The keyboard first: a tab that holds it cannot give up its Tab stop.
            const next = (focusIndex + step + count) % count
            itemAt(next).forceActiveFocus(Qt.TabFocusReason)
            focusIndex = next
        }
        Accessible.role: Accessible.PageTabList
        Accessible.name: qsTr("Tabs")
        background: Rectangle {
            color: Theme.tabBar
            Rectangle {
                anchors.top: parent.top
                width: parent.width
                height: 1
                color: Theme.stroke
            }
        }

        Tab {
            label: tabsView.labels[0]
            symbol: "location.fill.viewfinder"
            height: bar.height
            focusIndex: bar.focusIndex
            labelSize: bar.labelSize
            onChosen: bar.setCurrentIndex(0)
            onStepped: step => bar.moveFocus(step)
        }
        Tab {
            label: tabsView.labels[1]
            symbol: "calendar"
            height: bar.height
            focusIndex: bar.focusIndex
            labelSize: bar.labelSize
            onChosen: bar.setCurrentIndex(1)
            onStepped: step => bar.moveFocus(step)
        }
        Tab {
            label: tabsView.labels[2]
            symbol: "chart.bar.fill"
            height: bar.height
            focusIndex: bar.focusIndex
            labelSize: bar.labelSize
            onChosen: bar.setCurrentIndex(2)
            onStepped: step => bar.moveFocus(step)
        }
        Tab {
            label: tabsView.labels[3]
            symbol: "person.crop.circle"
            height: bar.height
            focusIndex: bar.focusIndex
            labelSize: bar.labelSize
            onChosen: bar.setCurrentIndex(3)
            onStepped: step => bar.moveFocus(step)
        }
    }
}
