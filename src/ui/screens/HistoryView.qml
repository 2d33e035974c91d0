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
    readonly property string historyError: attendance ? attendance.historyError : ""

    function retry() {
        attendance.loadHistoryAsync()
    }

    function appeared() {
        if (loaded || !attendance)
            return
        attendance.loadHistoryAsync().then(function () { view.loaded = true })
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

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
        visible: view.history.length === 0 && view.historyError === ""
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

    LoadFailure {
        objectName: "historyFailure"
        visible: view.history.length === 0 && view.historyError !== ""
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
        visible: view.history.length > 0
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        flickableDirection: Flickable.VerticalFlick
        spacing: 10
        model: view.history
        // A failed reload keeps the list, with the reason and a retry above it.
        header: Item {
            width: list.width
            height: listFailure.visible ? listFailure.height + 18 : 8
            LoadFailure {
                id: listFailure
                objectName: "historyListFailure"
                visible: view.historyError !== ""
                x: 18
                y: 8
                width: parent.width - 36
                title: "Couldn't load your history"
                reason: view.historyError
                onRetry: view.retry()
            }
        }
        footer: Item { height: 18 }
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: Item {
            required property var modelData
            required property int index
            width: list.width
            height: card.implicitHeight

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
