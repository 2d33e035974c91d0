import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The today tab: greeting, the distance ring, the office, today's times and the punch button.
// It owns the location manager that the store's distance check and punch use.
Item {
    id: view
    objectName: "homeView"
    property AttendanceStore attendance
    property alias location: location
    // How long a banner stays on screen, in milliseconds.
    property int bannerLife: 4000
    readonly property var today: attendance ? attendance.today : undefined
    readonly property var live: attendance ? attendance.live : undefined
    readonly property var todayRecord: Presentation.record(today)
    readonly property string action: Presentation.action(today)
    // Why the latest load of today's state failed; while set, nobody knows which punch is due.
    readonly property string todayError: attendance ? attendance.todayError : ""

    LocationManager { id: location }
    // The greeting and the date line follow it: this screen lives for the whole session.
    DayClock { id: clock }
    property alias clock: clock

    // One of the today card's three equal columns: the value above its label.
    component TodayColumn: ColumnLayout {
        property string valueName
        property string label
        property string value
        spacing: 3
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Text {
            objectName: parent.valueName
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: parent.value
            color: "white"
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: parent.label
            color: Theme.textMuted
            font.pixelSize: 11
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
    }


    function appeared() {
        if (attendance)
            attendance.loadTodayThenDistance(location)
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

    // A punch's refreshed state and its end are what the user waits for: each shows in the next
    // frame, not at the window's next update tick (a spinner keeps those coming every few ms).
    Connections {
        target: view.attendance
        function onPunchingChanged() {
            if (!view.attendance.punching)
                PromptFrame.request(view.Window.window)
        }
        function onTodayChanged() {
            if (view.attendance.punching)
                PromptFrame.request(view.Window.window)
        }
        // So is the distance, the first one above all; a punch's shows with the punch's end.
        function onLiveChanged() {
            if (!view.attendance.punching)
                PromptFrame.request(view.Window.window)
        }
    }

    ScreenBackground {}

    NavigationBar {
        id: bar
        title: "Attendance"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Flickable {
        id: scroll
        objectName: "homeScroll"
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
            x: 18
            y: 8
            width: scroll.width - 36
            spacing: 16

            // Header
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    objectName: "greeting"
                    Layout.fillWidth: true
                    text: Presentation.greeting(AuthStore.user, clock.now)
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "dateLine"
                    Layout.fillWidth: true
                    text: Presentation.longDateLine(clock.now)
                    color: Theme.textMuted
                    font.pixelSize: 13
                }
            }

            // Geofence card
            Card {
                objectName: "geofenceCard"
                spacing: 14

                Item {
                    objectName: "ring"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 150
                    Layout.preferredHeight: 150
                    readonly property color stateColor: Presentation.ringColor(view.live)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.live !== undefined
                                     ? Presentation.distanceText(view.live) + ", " + Presentation.ringCaption(view.live, false)
                                     : Presentation.ringCaption(view.live, view.attendance ? view.attendance.checkingDistance : false)

                    Rectangle {
                        // The 10-point outline is centred on the 150-point circle.
                        anchors.centerIn: parent
                        width: 160
                        height: 160
                        radius: 80
                        color: "transparent"
                        border.width: 10
                        border.color: Theme.stroke
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 128
                        height: 128
                        radius: 64
                        color: Theme.withOpacity(parent.stateColor, 0.12)
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 2
                        Icon {
                            objectName: "ringIcon"
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: Presentation.ringIcon(view.live)
                            color: parent.parent.stateColor
                            size: 30
                        }
                        Text {
                            objectName: "distanceText"
                            visible: view.live !== undefined
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: Presentation.distanceText(view.live)
                            color: "white"
                            font.family: AppFonts.mono
                            font.pixelSize: 22
                            font.weight: Font.Bold
                        }
                        Text {
                            objectName: "ringCaption"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: Presentation.ringCaption(view.live, view.attendance ? view.attendance.checkingDistance : false)
                            color: Theme.textMuted
                            font.pixelSize: view.live !== undefined ? 11 : 12
                        }
                    }
                }

                Text {
                    objectName: "nearestLine"
                    visible: view.live !== undefined
                    Layout.fillWidth: true
                    text: Presentation.nearestLine(view.live)
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }

                ButtonBase {
                    id: refreshButton
                    objectName: "refreshLocationButton"
                    Layout.alignment: Qt.AlignHCenter
                    enabled: view.attendance ? !view.attendance.checkingDistance : false
                    implicitWidth: refreshRow.implicitWidth
                    implicitHeight: Math.max(refreshRow.implicitHeight, 22)
                    contentItem: Item {
                        Row {
                            id: refreshRow
                            anchors.centerIn: parent
                            spacing: 6
                            opacity: refreshButton.enabled ? (refreshButton.pressed ? 0.5 : 1) : 0.6
                            Spinner {
                                visible: view.attendance ? view.attendance.checkingDistance : false
                                running: visible
                                width: 16
                                height: 16
                                tint: Theme.accent
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Icon {
                                name: "location.circle"
                                color: Theme.accent
                                size: 16
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: "Refresh my location"
                                color: Theme.accent
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    onClicked: view.attendance.refreshDistanceWith(location)
                    Accessible.role: Accessible.Button
                    Accessible.name: "Refresh my location"
                }

                Text {
                    objectName: "locationOffLine"
                    visible: Presentation.locationOff(location.authorization)
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Location is off. Enable it in Settings \u203A Orvane \u203A Location."
                    color: Theme.danger
                    font.pixelSize: 12
                }
            }

            // Office card
            Card {
                objectName: "officeCard"
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Text {
                            text: "OFFICE"
                            color: Theme.textMuted
                            font.family: AppFonts.mono
                            font.pixelSize: 10
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "officeName"
                            Layout.fillWidth: true
                            text: Presentation.officeName(view.today)
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        }
                        Text {
                            objectName: "officeHours"
                            visible: view.today !== undefined
                            Layout.fillWidth: true
                            text: Presentation.officeHoursLine(view.today)
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }
                    Icon {
                        name: "building.2.fill"
                        color: Theme.accent
                        opacity: 0.8
                        size: 22
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
            }

            // Today card
            Card {
                objectName: "todayCard"
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: "TODAY"
                        color: Theme.textMuted
                        font.family: AppFonts.mono
                        font.pixelSize: 10
                        font.weight: Font.Medium
                    }
                    Item { Layout.fillWidth: true }
                    StatusBadge {
                        objectName: "todayBadge"
                        // No claim about a day whose state could not be loaded.
                        visible: view.today !== undefined || view.todayError === ""
                        status: Presentation.todayStatus(view.today)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    TodayColumn {
                        valueName: "checkInValue"
                        label: "Check-in"
                        value: Presentation.timeOfDay(view.todayRecord ? view.todayRecord.checkInAt : undefined)
                    }
                    Divider { vertical: true; Layout.preferredHeight: 34 }
                    TodayColumn {
                        valueName: "checkOutValue"
                        label: "Check-out"
                        value: Presentation.timeOfDay(view.todayRecord ? view.todayRecord.checkOutAt : undefined)
                    }
                    Divider { vertical: true; Layout.preferredHeight: 34 }
                    TodayColumn {
                        valueName: "workedValue"
                        label: "Worked"
                        value: Presentation.workedValue(view.todayRecord ? view.todayRecord.workingMinutes : undefined)
                    }
                }
            }

            LoadFailure {
                objectName: "todayFailure"
                visible: view.todayError !== ""
                title: "Couldn't load today's attendance"
                reason: view.todayError
                onRetry: view.attendance.loadTodayAsync()
            }

            // Action area
            PrimaryButton {
                objectName: "punchButton"
                visible: view.action !== "complete"
                Layout.topMargin: 4
                title: view.action === "checkOut" ? "Check Out" : "Check In"
                color: view.action === "checkOut" ? Theme.warning : Theme.success
                loading: view.attendance ? view.attendance.punching : false
                disabled: view.todayError !== ""
                onAction: view.attendance.punchWith(location)
            }
            Rectangle {
                objectName: "completionNotice"
                visible: view.action === "complete"
                Layout.fillWidth: true
                implicitHeight: noticeRow.implicitHeight + 28
                radius: 12
                color: Theme.withOpacity(Theme.success, 0.12)
                Row {
                    id: noticeRow
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        name: "checkmark.seal.fill"
                        color: Theme.success
                        size: 18
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: "Attendance complete for today"
                        color: Theme.success
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: "Attendance complete for today"
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    PullToRefresh {
        id: pull
        objectName: "homePull"
        flickable: scroll
        onRefresh: view.attendance.loadTodayAsync().then(function () { pull.refreshing = false })
    }

    Loader {
        id: bannerLoader
        objectName: "bannerLoader"
        active: view.attendance ? view.attendance.banner !== undefined : false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.bottomMargin: 12
        sourceComponent: BannerView {
            banner: view.attendance.banner
            life: view.bannerLife
            onDismiss: view.attendance.clearBanner()
        }
    }
}
