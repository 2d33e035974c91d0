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
    readonly property bool hasToday: Presentation.present(today)
    readonly property bool hasLive: Presentation.present(live)
    readonly property attendanceRecord todayRecord: Presentation.record(today)
    readonly property string action: Presentation.action(today)
    // Why the latest load of today's state failed; while set, nobody knows which punch is due.
    readonly property string todayError: attendance ? attendance.todayError : ""

    LocationManager { id: location }
    // The greeting and the date line follow it: this screen lives for the whole session.
    DayClock { id: clock }
    property alias clock: clock

    // One of the today card's three equal columns: the value above its label. In large text a
    // value or label too wide for its third is drawn smaller, never below the standard size.
    component TodayColumn: ColumnLayout {
        id: todayColumn
        property string valueName
        property string label
        property string value
        spacing: 3
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumWidth: 0
        Text {
            objectName: todayColumn.valueName
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 17
            text: todayColumn.value
            color: "white"
            font.pixelSize: Theme.textSize(17)
            font.weight: Font.Bold
        }
        Text {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            text: todayColumn.label
            color: Theme.textMuted
            font.pixelSize: Theme.textSize(11)
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
    }


    // The keyboard starts on the screen's title.
    function focusStart(): void {
        bar.focusTitle()
    }

    function appeared(): void {
        if (attendance)
            attendance.loadTodayThenDistance(location)
    }
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()

    // A punch's refreshed state and its end are what the user waits for: each shows in the next
    // frame, not at the window's next update tick (a spinner keeps those coming every few ms).
    Connections {
        target: view.attendance
        function onPunchingChanged(): void {
            if (!view.attendance.punching)
                PromptFrame.request(view.Window.window)
        }
        function onTodayChanged(): void {
            if (view.attendance.punching)
                PromptFrame.request(view.Window.window)
            // The notice may have taken the button's place, under a banner.
            keepAction.schedule()
        }
        // So is the distance, the first one above all; a punch's shows with the punch's end.
        function onLiveChanged(): void {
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
        // 8 above the cards; below them a spacing and at least 20 more.
        contentHeight: column.implicitHeight + 8 + 16 + 20
        // With a banner on screen the content scrolls on above it: the banner never covers the
        // punch button.
        bottomMargin: bannerLoader.item ? view.bannerCover : 0
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        // One column on a phone held upright; on a wide, low screen (a phone on its side) the
        // cards stand in two columns, so that the punch button is in sight beside the ring. The
        // columns together are never wider than the content width, centred.
        GridLayout {
            id: column
            readonly property real available: scroll.width - 36
            readonly property bool twoColumns: scroll.width > view.height && available >= 560
            readonly property real maxWidth: Theme.contentWidth * (twoColumns ? 2 : 1) + (twoColumns ? 16 : 0)
            x: (scroll.width - width) / 2
            y: 8
            width: Math.min(available, maxWidth)
            columns: twoColumns ? 2 : 1
            columnSpacing: 16
            rowSpacing: 16

            ColumnLayout {
                objectName: "leadingColumn"
                spacing: 16
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop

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
                        font.pixelSize: Theme.textSize(22)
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
                        font.pixelSize: Theme.textSize(13)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                // Geofence card
                Card {
                    objectName: "geofenceCard"
                    spacing: 14

                    Item {
                        id: ring
                        objectName: "ring"
                        // 150 across, or more when larger text needs it: the disc inside holds
                        // the icon and both lines whole.
                        readonly property real disc: Math.max(128, Math.sqrt(ringContent.implicitWidth * ringContent.implicitWidth
                                                                             + ringContent.implicitHeight * ringContent.implicitHeight) + 8)
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: disc + 22
                        Layout.preferredHeight: disc + 22
                        readonly property color stateColor: Presentation.ringColor(view.live)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: view.hasLive
                                         ? Presentation.distanceText(view.live) + ", " + Presentation.ringCaption(view.live, false)
                                         : Presentation.ringCaption(view.live, view.attendance ? view.attendance.checkingDistance : false)

                        Rectangle {
                            // The 10-point outline is centred on the ring's circle.
                            anchors.centerIn: parent
                            width: parent.width + 10
                            height: parent.height + 10
                            radius: width / 2
                            color: "transparent"
                            border.width: 10
                            border.color: Theme.stroke
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: ring.disc
                            height: ring.disc
                            radius: width / 2
                            color: Theme.withOpacity(ring.stateColor, 0.12)
                        }
                        Column {
                            id: ringContent
                            anchors.centerIn: parent
                            spacing: 2
                            Icon {
                                objectName: "ringIcon"
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: Presentation.ringIcon(view.live)
                                color: ring.stateColor
                                // A symbol at a text size: it grows with the text around it.
                                size: 30 * Theme.textScale
                            }
                            Text {
                                objectName: "distanceText"
                                visible: view.hasLive
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: Presentation.distanceText(view.live)
                                color: "white"
                                font.family: AppFonts.mono
                                font.pixelSize: Theme.textSize(22)
                                font.weight: Font.Bold
                            }
                            Text {
                                objectName: "ringCaption"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: Presentation.ringCaption(view.live, view.attendance ? view.attendance.checkingDistance : false)
                                color: Theme.textMuted
                                font.pixelSize: Theme.textSize(view.hasLive ? 11 : 12)
                            }
                        }
                    }

                    Text {
                        objectName: "nearestLine"
                        visible: view.hasLive
                        Layout.fillWidth: true
                        text: Presentation.nearestLine(view.live)
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.textSize(12)
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    ButtonBase {
                        id: refreshButton
                        objectName: "refreshLocationButton"
                        Layout.alignment: Qt.AlignHCenter
                        // As wide as its face, or narrower, its text wrapped, where room is short.
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        enabled: view.attendance ? !view.attendance.checkingDistance : false
                        // Its one-line width, from the label measured apart (the wrapping label's
                        // own width follows the button's).
                        implicitWidth: refreshLabel.x + Math.ceil(refreshMetrics.advanceWidth)
                        implicitHeight: Math.max(refreshRow.implicitHeight, 22)
                        TextMetrics {
                            id: refreshMetrics
                            font: refreshLabel.font
                            text: refreshLabel.text
                        }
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
                                    id: refreshLabel
                                    width: Math.min(Math.ceil(refreshMetrics.advanceWidth), refreshButton.width - x)
                                    wrapMode: Text.Wrap
                                    text: "Refresh my location"
                                    color: Theme.accent
                                    font.pixelSize: Theme.textSize(14)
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
                        font.pixelSize: Theme.textSize(12)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            ColumnLayout {
                id: actionColumn
                objectName: "trailingColumn"
                spacing: 16
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop

                // Office card
                Card {
                    objectName: "officeCard"
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            // The card read as one fact with its label: "Office: Head Office, Hours ...".
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Office: " + officeNameText.text
                                             + (officeHoursText.visible ? ", " + officeHoursText.text : "")
                            Text {
                                text: "OFFICE"
                                color: Theme.textMuted
                                font.family: AppFonts.mono
                                font.pixelSize: Theme.textSize(10)
                                font.weight: Font.Medium
                            }
                            Text {
                                id: officeNameText
                                objectName: "officeName"
                                Layout.fillWidth: true
                                text: Presentation.officeName(view.today)
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: Theme.textSize(16)
                                font.weight: Font.DemiBold
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            }
                            Text {
                                id: officeHoursText
                                objectName: "officeHours"
                                visible: view.hasToday
                                Layout.fillWidth: true
                                text: Presentation.officeHoursLine(view.today)
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.pixelSize: Theme.textSize(12)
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
                        id: todayHeader
                        Layout.fillWidth: true
                        Text {
                            id: todayLabel
                            text: "TODAY"
                            color: Theme.textMuted
                            font.family: AppFonts.mono
                            font.pixelSize: Theme.textSize(10)
                            font.weight: Font.Medium
                            Accessible.role: Accessible.Heading
                            Accessible.name: "Today"
                        }
                        Item { Layout.fillWidth: true }
                        StatusBadge {
                            objectName: "todayBadge"
                            // A long status takes two lines rather than more than the row.
                            maximumLabelWidth: Math.min(150 * Theme.textScale,
                                                        todayHeader.parent.width - todayLabel.implicitWidth - todayHeader.spacing - 34)
                            // No claim about a day whose state could not be loaded.
                            visible: view.hasToday || view.todayError === ""
                            status: Presentation.todayStatus(view.today)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        TodayColumn {
                            valueName: "checkInValue"
                            label: "Check-in"
                            value: Presentation.timeOfDay(view.todayRecord.checkInAt)
                        }
                        Divider { vertical: true; Layout.preferredHeight: 34 }
                        TodayColumn {
                            valueName: "checkOutValue"
                            label: "Check-out"
                            value: Presentation.timeOfDay(view.todayRecord.checkOutAt)
                        }
                        Divider { vertical: true; Layout.preferredHeight: 34 }
                        TodayColumn {
                            valueName: "workedValue"
                            label: "Worked"
                            value: Presentation.workedValue(view.todayRecord.workingMinutes)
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
                    id: punchButton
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
                    id: completionNotice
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
                            font.pixelSize: Theme.textSize(15)
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Attendance complete for today"
                }
            }
        }
    }

    PullToRefresh {
        id: pull
        objectName: "homePull"
        flickable: scroll
        // The spinner stays until the load this pull started has ended.
        property int call: 0
        onRefresh: call = view.attendance.loadTodayAsync()
    }
    Connections {
        target: view.attendance
        function onEnded(call: int): void {
            if (call === pull.call)
                pull.refreshing = false
        }
    }

    // The height at the bottom of the screen that a banner covers, with a gap above it.
    readonly property real bannerCover: bannerLoader.height + bannerLoader.anchors.bottomMargin + 8

    // Scrolls, if it must, so that the punch button (or the notice in its place) stands above
    // the banner: a punch's banner leaves its button in sight.
    function keepActionAboveBanner(): void {
        if (!bannerLoader.item)
            return
        var bottom = punchButton.visible ? bottomInContent(punchButton) : bottomInContent(completionNotice)
        var shown = scroll.height - bannerCover
        if (bottom > scroll.contentY + shown)
            scroll.contentY = Math.min(bottom - shown, scroll.contentHeight + scroll.bottomMargin - scroll.height)
    }
    // The bottom of an item of the action column, in the scrolled content.
    function bottomInContent(item: Item): real {
        return column.y + actionColumn.y + item.y + item.height
    }
    DeferredCall {
        id: keepAction
        onTriggered: view.keepActionAboveBanner()
    }

    Loader {
        id: bannerLoader
        objectName: "bannerLoader"
        active: view.attendance ? Presentation.present(view.attendance.banner) : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 36, Theme.contentWidth)
        anchors.bottomMargin: 12
        onLoaded: keepAction.schedule()
        onHeightChanged: keepAction.schedule()
        sourceComponent: BannerView {
            banner: view.attendance.banner
            life: view.bannerLife
        }
    }
    // Outside the banner's component, where this screen's objects are in reach.
    Connections {
        target: bannerLoader.item
        function onDismiss(): void {
            // The keyboard on the banner's close button goes on to the punch, or the title.
            var hadFocus = (bannerLoader.item as BannerView).closeFocused
            view.attendance.clearBanner()
            if (hadFocus) {
                if (punchButton.visible)
                    punchButton.takeFocus()
                else
                    view.focusStart()
            }
        }
    }
}
