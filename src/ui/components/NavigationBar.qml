import QtQuick
import QtQuick.Controls.Basic
import Orvane

// A small bar with the screen's title inline, centred; optionally a back button.
Item {
    id: bar
    property string title
    property bool backVisible: false
    signal back()

    // Puts the keyboard on the title, so a screen reader starts a screen with its name.
    function focusTitle(): void {
        titleText.forceActiveFocus(Qt.OtherFocusReason)
    }

    // How far in from its edge of the bar an item at one side reaches; 0 for a hidden one and for
    // the title (known by its name: the compiled code cannot compare two items).
    function sideWidth(item: Item): real {
        if (!item.visible || item.objectName === "screenTitle")
            return 0
        return item.x + item.width / 2 < bar.width / 2 ? item.x + item.width : bar.width - item.x
    }

    // 44, or taller for a title in larger text.
    implicitHeight: Math.max(44, titleText.implicitHeight + 12)
    height: implicitHeight

    ButtonBase {
        id: backButton
        objectName: "backButton"
        visible: bar.backVisible
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: backRow.implicitWidth + 8
        implicitHeight: bar.height
        contentItem: Row {
            id: backRow
            spacing: 2
            Icon {
                id: backIcon
                name: "chevron.left"
                color: Theme.accent
                size: 22
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: backLabel
                // Only the chevron when the title needs the room, as the phone does it.
                visible: titleText.implicitWidth + 2 * (backIcon.width + 2 + implicitWidth + 8 + 24) <= bar.width
                text: qsTr("Back")
                color: Theme.accent
                font.pixelSize: Theme.textSize(17)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        onClicked: bar.back()
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Back")
    }

    Text {
        id: titleText
        objectName: "screenTitle"
        anchors.centerIn: parent
        // Centred between what stands at either side (the back button, a screen's own items);
        // a title too long for that is drawn smaller, down to the standard size, then elided.
        readonly property real sides: {
            var widest = 0
            for (var i = 0; i < bar.children.length; ++i)
                widest = Math.max(widest, bar.sideWidth(bar.children[i]))
            return widest
        }
        width: Math.min(implicitWidth, parent.width - 2 * (Math.min(sides, parent.width / 2) + 8))
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 17
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        text: bar.title
        color: "white"
        font.pixelSize: Theme.textSize(17)
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
