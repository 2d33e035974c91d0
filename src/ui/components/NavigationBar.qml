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
    function focusTitle() {
        titleText.forceActiveFocus(Qt.OtherFocusReason)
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
                name: "chevron.left"
                color: Theme.accent
                size: 22
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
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
        width: Math.min(implicitWidth, parent.width - 2 * (backButton.visible ? backButton.width + 16 : 16))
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
