import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// A text field on the field fill; a secure one masks its text and has an eye button that
// shows it in clear. The typed text survives the switch: both states edit the same input.
Rectangle {
    id: root
    property string placeholder
    property alias text: input.text
    property bool secure: false
    // The keyboard hint, as Qt input method hints (Qt.ImhEmailCharactersOnly for e-mail).
    property int keyboard: Qt.ImhNone
    // Autofill hint ("username", "password", "newPassword", "oneTimeCode", ...); empty for none.
    property string textContentType
    // Auto-capitalisation: Qt.ImhNoAutoUppercase for "never", Qt.ImhNone for the default.
    property int autocap: Qt.ImhNone
    property string accessibleName: placeholder
    readonly property alias input: input
    property bool reveal: false
    signal edited(string text)
    // Return or Enter in the field.
    signal accepted()

    // Puts the keyboard in this field, as Tab would (Return in the field before moves on here).
    function takeFocus(): void {
        input.forceActiveFocus(Qt.TabFocusReason)
    }

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    color: Theme.field
    radius: 11
    // The field's own outline is its focus ring.
    border.width: input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? Theme.accent : Theme.stroke
    clip: true

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 8

        TextField {
            id: input
            objectName: "input"
            Layout.fillWidth: true
            padding: 0
            leftPadding: 0
            rightPadding: 0
            background: null
            color: Theme.textPrimary
            selectionColor: Theme.accent
            selectedTextColor: "white"
            placeholderText: root.placeholder
            placeholderTextColor: Theme.placeholder
            font.pixelSize: Theme.textSize(17)
            echoMode: root.secure && !root.reveal ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            inputMethodHints: FieldRules.hints(root.keyboard, root.autocap, root.secure, root.reveal)
            onTextEdited: root.edited(text)
            onAccepted: root.accepted()
            Accessible.role: Accessible.EditableText
            Accessible.name: root.accessibleName
            // Qt blanks the accessible name of a masked field; the app's accessible items read
            // the label from here instead.
            property string accessibleLabel: root.accessibleName
        }

        ButtonBase {
            id: eye
            objectName: "revealButton"
            visible: root.secure
            implicitWidth: 24
            implicitHeight: 22
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: root.reveal ? "eye.slash" : "eye"
                    color: Theme.textMuted
                    size: 20
                }
            }
            onClicked: root.reveal = !root.reveal
            Accessible.role: Accessible.Button
            Accessible.name: FieldRules.revealName(root.reveal, root.accessibleName)
            Accessible.checkable: true
            Accessible.checked: root.reveal
        }
    }
}
