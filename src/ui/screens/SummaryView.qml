import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The summary tab: the current month's counters and total worked time, as the server computes
// them. Loads once when first shown; pulling down asks again for the month of that moment.
Item {
    id: view
    objectName: "summaryView"
    property AttendanceStore attendance
    property bool loaded: false
    readonly property var summary: attendance ? attendance.summary : undefined
    readonly property bool hasSummary: Presentation.present(summary)
    readonly property monthlySummary counts: Presentation.monthlySummary(summary)
    readonly property string summaryError: attendance ? attendance.summaryError : ""

    // The latest first load asked for; the screen counts as loaded once it has ended.
    property int loadCall: 0
    function appeared(): void {
        if (loaded || !attendance)
            return
        loadCall = attendance.loadSummaryAsync(Presentation.currentMonth())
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

    // One count of the month with its symbol and label.
    component CounterTile: Card {
        id: tile
        property string symbol
        property color tint
        property string number
        property string label
        objectName: "tile_" + label
        spacing: 8
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumWidth: 10
        Icon {
            name: tile.symbol
            color: tile.tint
            size: 22
        }
        Text {
            objectName: "tileNumber"
            text: tile.number
            color: "white"
            font.family: AppFonts.mono
            font.pixelSize: Theme.textSize(28)
            font.weight: Font.Bold
        }
        Text {
            text: Theme.capitals(tile.label)
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: AppFonts.mono
            font.pixelSize: Theme.textSize(10)
            font.weight: Font.Medium
            font.letterSpacing: 0.5
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + number
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

    function focusStart(): void {
        bar.focusTitle()
    }

    ScreenBackground {}

    NavigationBar {
        id: bar
        title: "Summary"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Flickable {
        id: scroll
        objectName: "summaryScroll"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        flickableDirection: Flickable.VerticalFlick
        contentHeight: column.implicitHeight + 8
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: Math.min(scroll.width - 36, Theme.contentWidth)
            x: (scroll.width - width) / 2
            y: 8
            spacing: 16

            LoadFailure {
                objectName: "summaryFailure"
                visible: view.summaryError !== ""
                title: "Couldn't load this month's summary"
                reason: view.summaryError
                onRetry: view.attendance.loadSummaryAsync(Presentation.currentMonth())
            }

            Spinner {
                objectName: "summarySpinner"
                visible: !view.hasSummary && view.summaryError === ""
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 60
                implicitWidth: 32
                implicitHeight: 32
                tint: Theme.accent
            }

            Text {
                objectName: "monthTitle"
                visible: view.hasSummary
                Layout.fillWidth: true
                text: view.hasSummary ? Presentation.monthTitle(view.counts.month) : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: Theme.textSecondary
                font.pixelSize: Theme.textSize(15)
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            GridLayout {
                objectName: "counterGrid"
                visible: view.hasSummary
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                CounterTile {
                    symbol: "checkmark.circle.fill"
                    tint: Theme.success
                    number: Presentation.summaryCount(view.summary, "presentDays")
                    label: "Present"
                }
                CounterTile {
                    symbol: "clock.badge.exclamationmark.fill"
                    tint: Theme.warning
                    number: Presentation.summaryCount(view.summary, "lateDays")
                    label: "Late"
                }
                CounterTile {
                    symbol: "xmark.circle.fill"
                    tint: Theme.danger
                    number: Presentation.summaryCount(view.summary, "absentDays")
                    label: "Absent"
                }
                CounterTile {
                    symbol: "airplane"
                    tint: Theme.leave
                    number: Presentation.summaryCount(view.summary, "leaveDays")
                    label: "On leave"
                }
                CounterTile {
                    symbol: "circle.lefthalf.filled"
                    tint: Theme.warning
                    number: Presentation.summaryCount(view.summary, "halfDays")
                    label: "Half days"
                }
                CounterTile {
                    symbol: "hourglass"
                    tint: Theme.warning
                    number: Presentation.summaryCount(view.summary, "totalLateMinutes")
                    label: "Late (min)"
                }
            }

            Card {
                objectName: "totalCard"
                visible: view.hasSummary
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: "Total worked this month: " + totalWorkedText.text
                Text {
                    text: "TOTAL WORKED"
                    color: Theme.textMuted
                    font.family: AppFonts.mono
                    font.pixelSize: Theme.textSize(10)
                    font.weight: Font.Medium
                }
                Text {
                    id: totalWorkedText
                    objectName: "totalWorked"
                    text: Presentation.summaryTotalWorked(view.summary)
                    color: "white"
                    font.family: AppFonts.mono
                    font.pixelSize: Theme.textSize(28)
                    font.weight: Font.Bold
                }
                Text {
                    text: "this month"
                    color: Theme.textMuted
                    font.pixelSize: Theme.textSize(12)
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    PullToRefresh {
        id: pull
        objectName: "summaryPull"
        flickable: scroll
        // The spinner stays until the load this pull started has ended.
        property int call: 0
        onRefresh: call = view.attendance.loadSummaryAsync(Presentation.currentMonth())
    }
}
