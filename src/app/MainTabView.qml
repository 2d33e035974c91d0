import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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
    function focusStart() {
        if (homeLoader.item)
            homeLoader.item.focusStart()
    }

    // A tab chosen says which page it opened: the focus stays on the tab bar.
    Announcer {
        id: pageAnnouncer
        objectName: "pageAnnouncer"
    }
    Connections {
        target: bar
        function onCurrentIndexChanged() {
            pageAnnouncer.announce(qsTr("%1 page").arg(tabsView.tabs[bar.currentIndex].label))
        }
    }

    readonly property var tabs: [
        { label: "Attendance", symbol: "location.fill.viewfinder" },
        { label: "History", symbol: "calendar" },
        { label: "Summary", symbol: "chart.bar.fill" },
        { label: "Profile", symbol: "person.crop.circle" }
    ]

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

        // Each screen is made the first time its tab is chosen and kept from then on.
        Loader {
            id: homeLoader
            objectName: "homeTab"
            active: true
            sourceComponent: HomeView { attendance: store }
        }
        // The other screens by URL: their types load the first time their tab is chosen, not with
        // the today screen.
        Loader {
            objectName: "historyTab"
            readonly property bool chosen: bar.currentIndex === 1
            onChosenChanged: if (chosen && !item) setSource(Qt.resolvedUrl("../screens/HistoryView.qml"), { attendance: store })
        }
        Loader {
            objectName: "summaryTab"
            readonly property bool chosen: bar.currentIndex === 2
            onChosenChanged: if (chosen && !item) setSource(Qt.resolvedUrl("../screens/SummaryView.qml"), { attendance: store })
        }
        Loader {
            id: profileLoader
            objectName: "profileTab"
            readonly property bool chosen: bar.currentIndex === 3
            onChosenChanged: if (chosen && !item) setSource(Qt.resolvedUrl("../screens/ProfileView.qml"))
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
            Math.floor(Theme.textSize(10) * (width / tabsView.tabs.length - 6) / Math.max(1, longestLabel.advanceWidth))))
        TextMetrics {
            id: longestLabel
            font.pixelSize: Theme.textSize(10)
            font.weight: Font.Medium
            text: tabsView.tabs.reduce((longest, tab) => tab.label.length > longest.length ? tab.label : longest, "")
        }
        // One Tab stop for the whole bar, on the tab the arrows last moved to (the chosen one
        // until they move); Left and Right move between tabs, Space or Return chooses one.
        property int focusIndex: currentIndex
        onCurrentIndexChanged: focusIndex = currentIndex
        // Leaving the bar, its Tab stop goes back to the chosen tab.
        onActiveFocusChanged: if (!activeFocus) focusIndex = currentIndex
        function moveFocus(step) {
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

        Repeater {
            model: tabsView.tabs
            TabButton {
                id: tabButton
                required property var modelData
                required property int index
                objectName: "tab_" + modelData.label
                focusPolicy: index === bar.focusIndex ? Qt.TabFocus : Qt.NoFocus
                height: bar.height
                readonly property color tint: checked ? Theme.accent : Theme.tabInactive
                background: Item {}
                contentItem: Column {
                    spacing: 2
                    topPadding: 6
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tabButton.modelData.symbol
                        color: tabButton.tint
                        size: 24
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tabButton.modelData.label
                        color: tabButton.tint
                        font.pixelSize: bar.labelSize
                        font.weight: Font.Medium
                    }
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                // A tab chosen from the keyboard or by a screen reader, as a tap chooses it.
                Keys.onReturnPressed: bar.setCurrentIndex(index)
                Keys.onEnterPressed: bar.setCurrentIndex(index)
                Keys.onLeftPressed: bar.moveFocus(-1)
                Keys.onRightPressed: bar.moveFocus(1)
                Accessible.onPressAction: bar.setCurrentIndex(index)
                FocusRing {
                    shown: tabButton.visualFocus
                    margin: -2
                }
            }
        }
    }
}
