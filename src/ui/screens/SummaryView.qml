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
    readonly property string summaryError: attendance ? attendance.summaryError : ""

    function appeared() {
        if (loaded || !attendance)
            return
        attendance.loadSummaryAsync(Presentation.currentMonth()).then(function () { view.loaded = true })
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

    function focusStart() {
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
                visible: view.summary === undefined && view.summaryError === ""
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 60
                implicitWidth: 32
                implicitHeight: 32
                tint: Theme.accent
            }

            Text {
                objectName: "monthTitle"
                visible: view.summary !== undefined
                Layout.fillWidth: true
                text: view.summary !== undefined ? Presentation.monthTitle(view.summary.month) : ""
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
                visible: view.summary !== undefined
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: view.summary !== undefined ? [
                        { symbol: "checkmark.circle.fill", tint: Theme.success, number: view.summary.presentDays, label: "Present" },
                        { symbol: "clock.badge.exclamationmark.fill", tint: Theme.warning, number: view.summary.lateDays, label: "Late" },
                        { symbol: "xmark.circle.fill", tint: Theme.danger, number: view.summary.absentDays, label: "Absent" },
                        { symbol: "airplane", tint: Theme.leave, number: view.summary.leaveDays, label: "On leave" },
                        { symbol: "circle.lefthalf.filled", tint: Theme.warning, number: view.summary.halfDays, label: "Half days" },
                        { symbol: "hourglass", tint: Theme.warning, number: view.summary.totalLateMinutes, label: "Late (min)" }
                    ] : []
                    delegate: Card {
                        required property var modelData
                        objectName: "tile_" + modelData.label
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 10
                        Icon {
                            name: modelData.symbol
                            color: modelData.tint
                            size: 22
                        }
                        Text {
                            objectName: "tileNumber"
                            text: String(modelData.number)
                            color: "white"
                            font.family: AppFonts.mono
                            font.pixelSize: Theme.textSize(28)
                            font.weight: Font.Bold
                        }
                        Text {
                            text: modelData.label.toUpperCase()
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            color: Theme.textMuted
                            font.family: AppFonts.mono
                            font.pixelSize: Theme.textSize(10)
                            font.weight: Font.Medium
                            font.letterSpacing: 0.5
                        }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label + ": " + modelData.number
                    }
                }
            }

            Card {
                objectName: "totalCard"
                visible: view.summary !== undefined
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
                    text: view.summary !== undefined ? Presentation.totalWorked(view.summary.totalWorkingMinutes) : ""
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
        onRefresh: view.attendance.loadSummaryAsync(Presentation.currentMonth()).then(function () { pull.refreshing = false })
    }
}
