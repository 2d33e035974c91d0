import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The one message of the today screen, at the bottom edge. It asks to be dismissed when its
// close button is tapped or `life` milliseconds after it appeared; a banner that replaces the
// shown one gets its own full life. Its life runs only while it is on screen and neither the
// pointer nor the keyboard is on it: hidden behind another tab, hovered or with its close
// button focused it waits, and it starts a fresh life when it is let go or shows again.
// Screen readers speak it as it appears: a notification on the accessibility bus.
Item {
    id: bannerView
    objectName: "bannerView"
    property var banner
    property int life: 4000
    signal dismiss()

    readonly property string bannerId: Presentation.bannerId(banner)
    readonly property bool closeFocused: closeButton.activeFocus
    readonly property bool held: hover.hovered || closeFocused

    HoverHandler { id: hover }

    implicitHeight: row.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Presentation.bannerColor(bannerView.banner)
        opacity: 0.95
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Icon {
            objectName: "bannerIcon"
            name: Presentation.bannerIcon(bannerView.banner)
            color: "white"
            size: 18
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "bannerText"
            Layout.fillWidth: true
            text: Presentation.bannerText(bannerView.banner)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: Theme.textSize(14)
            font.weight: Font.Medium
        }
        ButtonBase {
            id: closeButton
            objectName: "bannerClose"
            implicitWidth: 28
            implicitHeight: 28
            Layout.alignment: Qt.AlignVCenter
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "xmark"
                    color: "white"
                    opacity: 0.8
                    size: 16
                }
            }
            onClicked: bannerView.dismiss()
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Close")
        }
    }

    Timer {
        id: lifeTimer
        interval: bannerView.life
        onTriggered: bannerView.dismiss()
    }
    function live() {
        if (visible && !held)
            lifeTimer.restart()
        else
            lifeTimer.stop()
    }
    Component.onCompleted: live()
    onVisibleChanged: live()
    onHeldChanged: live()
    // The banner this view has shown; a different one that replaces it is spoken too: gone
    // from the bus and back.
    property string shownId
    onBannerIdChanged: {
        live()
        if (visible && shownId.length > 0 && shownId !== bannerId) {
            visible = false
            visible = true
        }
        shownId = bannerId
    }

    Accessible.role: Accessible.Notification
    Accessible.name: Presentation.bannerText(banner)
}
