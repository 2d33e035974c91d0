import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// A confirmation sheet at the bottom of the window: a title that is always shown, one
// destructive action and "Cancel". Tapping outside dismisses it like "Cancel".
Popup {
    id: sheet
    property string title
    property string actionTitle
    signal confirmed()

    parent: T.Overlay.overlay
    // A panel across the whole bottom of the window, over the tab bar, holding the two groups
    // 8 points in (at most the content width, centred, on a tablet).
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 300
    modal: true
    dim: true
    // Popup's default closePolicy: Escape and a tap outside close it, as Cancel does.
    // The keyboard moves into the sheet: Tab walks its two buttons, Escape cancels.
    focus: true
    padding: 8
    leftPadding: Math.max(8, (width - Theme.contentWidth) / 2)
    rightPadding: leftPadding

    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        id: panel
        objectName: "confirmationPanel"
        color: Theme.background
        radius: 14
        // Square at the bottom edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: panel.width
            height: panel.radius
            color: panel.color
        }
    }

    // It always opens on Cancel, whatever had the keyboard when it last closed: one Return
    // never signs out.
    onOpened: cancel.forceActiveFocus(Qt.TabFocusReason)

    contentItem: ColumnLayout {
        spacing: 8

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: group.implicitHeight
            radius: 14
            color: Theme.dialog

            ColumnLayout {
                id: group
                width: parent.width
                spacing: 0

                Text {
                    objectName: "confirmationTitle"
                    text: sheet.title
                    color: Theme.textSecondary
                    font.pixelSize: Theme.textSize(13)
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.margins: 14
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.dialogSeparator
                }
                ButtonBase {
                    id: action
                    objectName: "confirmButton"
                    Layout.fillWidth: true
                    implicitHeight: 56
                    contentItem: Text {
                        text: sheet.actionTitle
                        color: Theme.danger
                        opacity: action.pressed ? 0.5 : 1
                        font.pixelSize: Theme.textSize(20)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        sheet.close()
                        sheet.confirmed()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: sheet.actionTitle
                }
            }
        }

        ButtonBase {
            id: cancel
            objectName: "cancelButton"
            focus: true
            Layout.fillWidth: true
            implicitHeight: 56
            background: Rectangle {
                radius: 14
                color: Theme.dialogButton
            }
            contentItem: Text {
                text: "Cancel"
                color: Theme.accent
                opacity: cancel.pressed ? 0.5 : 1
                font.pixelSize: Theme.textSize(20)
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: sheet.close()
            Accessible.role: Accessible.Button
            Accessible.name: "Cancel"
        }
    }
}
