import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The history tab: one card per attendance day, in the server's order. Loads once when first
// shown; pulling the list down reloads it.
Item {
    id: view
    objectName: "historyView"
    property AttendanceStore attendance
    property bool loaded: false
    readonly property var history: attendance ? attendance.history : []
    readonly property int recordCount: attendance ? attendance.history.length : 0
    readonly property string historyError: attendance ? attendance.historyError : ""

    function retry(): void {
        attendance.loadHistoryAsync()
    }

    // The latest first load asked for; the screen counts as loaded once it has ended.
    property int loadCall: 0
    function appeared(): void {
        if (loaded || !attendance)
            return
        loadCall = attendance.loadHistoryAsync()
    }
    Connections {
        target: view.attendance
        function onEnded(call: int): void {
            if (call === view.loadCall)
                view.loaded = true
            if (call === pull.call)
                pull.refreshing = false
        }
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

    function focusStart(): void {
        bar.focusTitle()
    }

    ScreenBackground {}

    NavigationBar {
        id: bar
        title: "History"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Column {
        objectName: "historyEmpty"
        visible: view.recordCount === 0 && view.historyError === ""
        anchors.centerIn: parent
        spacing: 10
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "calendar.badge.clock"
            color: Theme.textMuted
            size: 40
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No attendance records yet"
            color: Theme.textSecondary
            font.pixelSize: Theme.textSize(17)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    LoadFailure {
        objectName: "historyFailure"
        visible: view.recordCount === 0 && view.historyError !== ""
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        title: "Couldn't load your history"
        reason: view.historyError
        onRetry: view.retry()
    }

    ListView {
        id: list
        objectName: "historyList"
        visible: view.recordCount > 0
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        flickableDirection: Flickable.VerticalFlick
        spacing: 10
        model: view.history
        // A failed reload keeps the list, with the reason and a retry above it.
        // The header is made apart from this file's objects: it reaches the screen through the
        // list it heads.
        header: Item {
            id: listHeader
            width: ListView.view.width
            height: listFailure.visible ? listFailure.height + 18 : 8
            function screen(): HistoryView {
                return listHeader.ListView.view.parent as HistoryView
            }
            LoadFailure {
                id: listFailure
                objectName: "historyListFailure"
                visible: listHeader.screen().historyError !== ""
                x: 18
                y: 8
                width: parent.width - 36
                title: "Couldn't load your history"
                reason: listHeader.screen().historyError
                onRetry: listHeader.screen().retry()
            }
        }
        footer: Item { height: 18 }
        ScrollIndicator.vertical: ScrollIndicator {}
        // One Tab stop: the keyboard enters on the current row, Up and Down move from row to row
        // and the list scrolls to keep the row in view.
        activeFocusOnTab: true
        keyNavigationEnabled: true
        onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
        Accessible.role: Accessible.List
        Accessible.name: "Attendance history"

        delegate: Item {
            id: row
            required property attendanceRecord modelData
            required property int index
            objectName: "historyItem"
            width: ListView.view.width
            height: card.implicitHeight
            focus: ListView.isCurrentItem
            // The row read as one sentence: every fact the card shows.
            Accessible.role: Accessible.ListItem
            Accessible.name: Presentation.historyRowSentence(row.modelData)

            FocusRing {
                anchors.fill: card
                shown: row.activeFocus
                radius: 16
            }

            Card {
                id: card
                objectName: "historyRow"
                width: Math.min(parent.width - 36, Theme.contentWidth)
                x: (parent.width - width) / 2
                readonly property string minutes: Presentation.minutesLine(row.modelData.workingMinutes, row.modelData.lateMinutes)

                // The facts and the badge side by side while they fit. Else the badge keeps its
                // place beside the date line, which yields and elides, and the other lines run
                // below both; where even that leaves the date too little room, the badge takes a
                // line of its own under the date.
                Item {
                    id: facts
                    objectName: "historyFacts"
                    readonly property real factsWidth: Math.max(dateLine.implicitWidth, Math.max(timesLine.naturalWidth,
                                                                minutesLine.visible ? minutesLine.implicitWidth : 0))
                    readonly property int mode: factsWidth + gap + badge.implicitWidth <= width ? 0
                                                : dateLine.implicitWidth * 0.75 + gap + badge.implicitWidth <= width ? 1 : 2
                    readonly property real gap: 8
                    readonly property real beside: width - badge.width - gap
                    // Mode 0: the lines' column, centred beside the badge.
                    readonly property real linesHeight: dateLine.height + 4 + timesLine.height
                                                        + (minutesLine.visible ? 4 + minutesLine.height : 0)
                    readonly property real topHeight: mode === 1 ? Math.max(dateLine.height, badge.height) : dateLine.height
                    readonly property real belowHeight: 4 + timesLine.height + (minutesLine.visible ? 4 + minutesLine.height : 0)
                    readonly property real rowHeight: mode === 0 ? Math.max(linesHeight, badge.height)
                                                      : mode === 1 ? topHeight + belowHeight
                                                                   : dateLine.height + 4 + badge.height + belowHeight
                    Layout.fillWidth: true
                    implicitWidth: factsWidth + gap + badge.implicitWidth
                    implicitHeight: rowHeight

                    Text {
                        id: dateLine
                        objectName: "dateLine"
                        width: facts.mode === 2 ? facts.width : Math.min(implicitWidth, facts.beside)
                        y: facts.mode === 0 ? (facts.rowHeight - facts.linesHeight) / 2 : (facts.topHeight - height) / 2
                        text: Presentation.historyDateLine(row.modelData.workDate)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: Theme.textSize(15)
                        font.weight: Font.DemiBold
                    }
                    StatusBadge {
                        id: badge
                        objectName: "statusBadge"
                        status: row.modelData.status
                        maximumLabelWidth: Math.min(150 * Theme.textScale, facts.width - 34)
                        x: facts.mode === 2 ? 0 : facts.width - width
                        y: facts.mode === 0 ? (facts.rowHeight - height) / 2
                           : facts.mode === 1 ? (facts.topHeight - height) / 2 : dateLine.height + 4
                    }
                    Flow {
                        id: timesLine
                        readonly property real naturalWidth: checkIn.implicitWidth + spacing + checkOut.implicitWidth
                        width: facts.mode === 0 ? facts.beside : facts.width
                        y: facts.mode === 0 ? dateLine.y + dateLine.height + 4
                           : facts.mode === 1 ? facts.topHeight + 4 : badge.y + badge.height + 4
                        spacing: 8
                        Row {
                            id: checkIn
                            spacing: 4
                            Icon {
                                name: "arrow.down.right.circle"
                                color: Theme.textSecondary
                                size: 13
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "checkInText"
                                text: Presentation.timeOfDay(row.modelData.checkInAt)
                                color: Theme.textSecondary
                                font.pixelSize: Theme.textSize(12)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        Row {
                            id: checkOut
                            spacing: 4
                            Icon {
                                name: "arrow.up.right.circle"
                                color: Theme.textSecondary
                                size: 13
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "checkOutText"
                                text: Presentation.timeOfDay(row.modelData.checkOutAt)
                                color: Theme.textSecondary
                                font.pixelSize: Theme.textSize(12)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    Text {
                        id: minutesLine
                        objectName: "minutesLine"
                        visible: card.minutes.length > 0
                        width: Math.min(implicitWidth, timesLine.width)
                        y: timesLine.y + timesLine.height + 4
                        text: card.minutes
                        wrapMode: Text.Wrap
                        color: Presentation.minutesLineLate(row.modelData.workingMinutes, row.modelData.lateMinutes)
                               ? Theme.warning : Theme.textMuted
                        font.pixelSize: Theme.textSize(12)
                    }
                }
            }
        }
    }

    PullToRefresh {
        id: pull
        objectName: "historyPull"
        flickable: list
        // With no records there is nothing to pull.
        enabled: view.recordCount > 0
        // The spinner stays until the load this pull started has ended.
        property int call: 0
        onRefresh: call = view.attendance.loadHistoryAsync()
    }
}
