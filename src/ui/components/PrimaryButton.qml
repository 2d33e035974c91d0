import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The full-width action button; shows a white spinner instead of its title while loading and
// takes no taps while loading or disabled. Its face darkens while it is held down.
Item {
    id: root
    property string title
    property bool loading: false
    property color color: Theme.accent
    property bool disabled: false
    readonly property alias background: face
    readonly property alias pressed: button.pressed
    signal action()

    // Puts the keyboard on the button, as Tab would.
    function takeFocus() {
        button.forceActiveFocus(Qt.TabFocusReason)
    }

    // Runs the action as a tap would, when the button takes taps (Return in a form's last field).
    function activate() {
        button.activate()
    }

    Layout.fillWidth: true
    enabled: !loading && !disabled
    // A busy button is disabled, which takes the keyboard from it: it has the keyboard back once
    // it is done, so a screen reader says what it offers next ("Check Out").
    property bool keepsFocus: false
    onEnabledChanged: if (enabled && keepsFocus && visible) button.forceActiveFocus(Qt.TabFocusReason)
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    ButtonBase {
        id: button
        anchors.fill: parent
        topPadding: 14
        bottomPadding: 14
        leftPadding: 16
        rightPadding: 16

        contentItem: Item {
            implicitWidth: row.implicitWidth
            implicitHeight: Math.max(label.implicitHeight, 20)
            Row {
                id: row
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                spacing: 8
                Spinner {
                    objectName: "buttonSpinner"
                    visible: root.loading
                    running: root.loading
                    width: 20
                    height: 20
                    tint: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: label
                    // While loading the row holds the spinner and an empty text.
                    text: root.loading ? "" : root.title
                    visible: !root.loading
                    // A title longer than the button is wide wraps, centred.
                    width: Math.min(implicitWidth, button.availableWidth)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                    font.pixelSize: Theme.textSize(17)
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        background: Rectangle {
            id: face
            radius: 12
            color: button.pressed ? Qt.darker(root.color, 1.3) : root.color
            opacity: root.disabled || root.loading ? 0.5 : 1
        }

        onClicked: root.action()
        onActiveFocusChanged: {
            if (activeFocus)
                root.keepsFocus = true
            else if (root.enabled)
                root.keepsFocus = false
        }

        Accessible.role: Accessible.Button
        Accessible.name: root.title
    }

    // The spinner says nothing to a screen reader: this is spoken as the button turns busy.
    Item {
        objectName: "busyNotice"
        visible: root.loading
        Accessible.role: Accessible.Notification
        Accessible.name: qsTr("In progress")
    }
}
