import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// The signed-in user: an initials avatar, name, e-mail and status, three account facts, and the
// ways to change the password or sign out. The user record is reloaded each time the screen
// comes into view.
FormScreen {
    id: view
    objectName: "profileView"
    title: "Profile"
    margin: 18
    topInset: 8
    spacing: 16
    property alias presenter: presenter
    property bool showLogoutConfirm: false
    property bool showChangePassword: false
    // Whether the screen was in view at the last look, so each appearance refreshes once.
    property bool shown: false

    ProfilePresenter {
        id: presenter
        auth: AuthStore
    }

    function noteVisibility() {
        if (visible && !shown) {
            shown = true
            presenter.refresh()
        } else if (!visible) {
            shown = false
        }
    }
    Component.onCompleted: noteVisibility()
    onVisibleChanged: noteVisibility()

    ColumnLayout {
        spacing: 10
        Layout.fillWidth: true
        Layout.topMargin: 8

        Rectangle {
            objectName: "avatar"
            Layout.alignment: Qt.AlignHCenter
            // 78 across, or more for the initials of larger text.
            implicitWidth: Math.max(78, Math.max(initials.implicitWidth + 24, initials.implicitHeight + 16))
            implicitHeight: implicitWidth
            radius: width / 2
            color: Theme.field
            Text {
                id: initials
                objectName: "initials"
                anchors.centerIn: parent
                text: presenter.initials
                textFormat: Text.PlainText
                color: Theme.accent
                font.pixelSize: Theme.textSize(28)
                font.weight: Font.Bold
            }
            Accessible.role: Accessible.Graphic
            Accessible.name: presenter.initials
        }
        Text {
            objectName: "nameText"
            Layout.fillWidth: true
            text: presenter.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: Theme.textSize(19)
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "emailText"
            Layout.fillWidth: true
            // Without a user the line is empty; it would still hold a line's height.
            Layout.preferredHeight: text.length > 0 ? -1 : 0
            text: presenter.email
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.textSize(13)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        StatusBadge {
            objectName: "statusBadge"
            visible: presenter.hasUser
            status: presenter.status
            Layout.alignment: Qt.AlignHCenter
        }
    }

    Card {
        objectName: "factsCard"
        spacing: 0

        FactRow { objectName: "roleRow"; label: "Role"; value: presenter.roleText }
        Divider {}
        FactRow { objectName: "phoneRow"; label: "Phone"; value: presenter.phoneText }
        Divider {}
        FactRow { objectName: "statusRow"; label: "Account status"; value: presenter.statusText }
    }

    ColumnLayout {
        spacing: 12
        Layout.fillWidth: true

        ProfileAction {
            id: changePasswordButton
            objectName: "changePasswordButton"
            symbol: "key.fill"
            title: "Change password"
            tint: Theme.textPrimary
            onClicked: view.showChangePassword = true
        }
        ProfileAction {
            id: signOutButton
            objectName: "signOutButton"
            symbol: "rectangle.portrait.and.arrow.right"
            title: "Sign out"
            tint: Theme.danger
            onClicked: view.showLogoutConfirm = true
        }
    }

    // A fact: the label at the leading edge, the value at the trailing edge; when both do not
    // fit one line, the value goes under the label, wrapping if it must.
    component FactRow: Item {
        id: fact
        property string label
        property string value
        readonly property bool stacked: labelText.implicitWidth + 8 + valueText.implicitWidth > width
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        implicitWidth: labelText.implicitWidth + 8 + valueText.implicitWidth
        implicitHeight: stacked ? labelText.height + 2 + valueText.height : Math.max(labelText.height, valueText.height)
        Text {
            id: labelText
            y: fact.stacked ? 0 : (fact.height - height) / 2
            text: fact.label
            color: Theme.textSecondary
            font.pixelSize: Theme.textSize(14)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: valueText
            objectName: "value"
            width: fact.stacked ? fact.width : implicitWidth
            x: fact.width - width
            y: fact.stacked ? labelText.height + 2 : (fact.height - height) / 2
            text: fact.value
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.textSize(14)
            font.weight: Font.Medium
            horizontalAlignment: fact.stacked ? Text.AlignLeft : Text.AlignRight
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component ProfileAction: ButtonBase {
        id: actionButton
        property string symbol
        property string title
        property color tint
        Layout.fillWidth: true
        implicitHeight: face.implicitHeight + 32
        padding: 16
        background: Rectangle {
            color: Theme.card
            radius: 12
            border.width: 1
            border.color: Theme.stroke
            opacity: actionButton.pressed ? 0.7 : 1
        }
        contentItem: RowLayout {
            id: face
            spacing: 12
            Item {
                implicitWidth: 22
                implicitHeight: 22
                Icon {
                    anchors.centerIn: parent
                    name: actionButton.symbol
                    color: actionButton.tint
                    size: 19
                }
            }
            // The title takes the row up to the chevron, wrapping in large text.
            Text {
                text: actionButton.title
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: actionButton.tint
                font.pixelSize: Theme.textSize(15)
                font.weight: Font.Medium
            }
            Icon {
                name: "chevron.right"
                color: Theme.textMuted
                size: 13
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: title
    }

    // The sign-out confirmation; either answer, or tapping outside, puts the flag back.
    AccountConfirmation {
        id: logoutConfirm
        objectName: "logoutConfirmation"
        title: "Sign out of Orvane?"
        actionTitle: "Sign out"
        visible: view.showLogoutConfirm
        onClosed: {
            view.showLogoutConfirm = false
            // Cancelled: the keyboard goes back to the button that opened it.
            if (view.visible)
                signOutButton.forceActiveFocus(Qt.TabFocusReason)
        }
        onConfirmed: presenter.signOut()
    }

    // The change-password sheet: a new screen each time it opens, gone once it has closed.
    Drawer {
        id: passwordSheet
        objectName: "changePasswordSheet"
        parent: T.Overlay.overlay
        edge: Qt.BottomEdge
        width: parent ? parent.width : 0
        height: parent ? parent.height - 44 : 0
        modal: true
        dim: true
        interactive: visible
        // The keyboard moves into the sheet; Escape closes it as its Cancel does.
        focus: true
        visible: view.showChangePassword
        onOpened: if (sheetContent.item) (sheetContent.item as ChangePasswordView).focusStart()
        onClosed: {
            view.showChangePassword = false
            changePasswordButton.forceActiveFocus(Qt.TabFocusReason)
        }
        T.Overlay.modal: Rectangle { color: Theme.scrim }
        background: Rectangle {
            color: Theme.background
            radius: 12
        }

        Loader {
            id: sheetContent
            anchors.fill: parent
            active: passwordSheet.visible
            sourceComponent: ChangePasswordView {
                clip: true
            }
        }
        // Outside the sheet's component, where the sheet itself is in reach.
        Connections {
            target: sheetContent.item
            function onDismiss(): void {
                passwordSheet.close()
            }
        }
    }
}
