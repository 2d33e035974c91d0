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

    function appeared() {
        if (loaded || !attendance)
            return
        attendance.loadHistoryAsync().then(function () { view.loaded = true })
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

    function focusStart() {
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
        visible: view.history.length === 0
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
            font.pixelSize: 17
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ListView {
        id: list
        objectName: "historyList"
        visible: view.history.length > 0
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        flickableDirection: Flickable.VerticalFlick
        spacing: 10
        model: view.history
        header: Item { height: 8 }
        footer: Item { height: 18 }
        ScrollIndicator.vertical: ScrollIndicator {}
        // One Tab stop: the keyboard enters on the current row, Up and Down move from row to row
        // and the list scrolls to keep the row in view.
        activeFocusOnTab: true
        keyNavigationEnabled: true
        Accessible.role: Accessible.List
        Accessible.name: "Attendance history"

        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "historyItem"
            width: list.width
            height: card.implicitHeight
            focus: ListView.isCurrentItem
            // The row read as one sentence: every fact the card shows.
            Accessible.role: Accessible.ListItem
            Accessible.name: Presentation.historyRowSentence(modelData)

            FocusRing {
                anchors.fill: card
                shown: row.activeFocus
                radius: 16
            }

            Card {
                id: card
                objectName: "historyRow"
                x: 18
                width: parent.width - 36
                readonly property string minutes: Presentation.minutesLine(modelData.workingMinutes, modelData.lateMinutes)

                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 4
                        Text {
                            objectName: "dateLine"
                            text: Presentation.historyDateLine(modelData.workDate)
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        Row {
                            spacing: 8
                            Row {
                                spacing: 4
                                Icon {
                                    name: "arrow.down.right.circle"
                                    color: Theme.textSecondary
                                    size: 13
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    objectName: "checkInText"
                                    text: Presentation.timeOfDay(modelData.checkInAt)
                                    color: Theme.textSecondary
                                    font.pixelSize: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            Row {
                                spacing: 4
                                Icon {
                                    name: "arrow.up.right.circle"
                                    color: Theme.textSecondary
                                    size: 13
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    objectName: "checkOutText"
                                    text: Presentation.timeOfDay(modelData.checkOutAt)
                                    color: Theme.textSecondary
                                    font.pixelSize: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        Text {
                            objectName: "minutesLine"
                            visible: card.minutes.length > 0
                            text: card.minutes
                            color: Presentation.minutesLineLate(modelData.workingMinutes, modelData.lateMinutes)
                                   ? Theme.warning : Theme.textMuted
                            font.pixelSize: 12
                        }
                    }
                    Item { Layout.fillWidth: true }
                    StatusBadge {
                        objectName: "statusBadge"
                        status: modelData.status
                        Layout.alignment: Qt.AlignVCenter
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
        enabled: view.history.length > 0
        onRefresh: view.attendance.loadHistoryAsync().then(function () { pull.refreshing = false })
    }
}
