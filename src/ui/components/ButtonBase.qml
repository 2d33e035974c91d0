import QtQuick
import QtQuick.Controls.Basic
import Orvane

// What every tappable control of the app does beyond a tap: Tab reaches it, a focus ring marks
// it, Space, Return and Enter activate it, and so does a screen reader's Press action (Qt 6.4
// does not turn that action into a click).
AbstractButton {
    id: control
    property alias focusRing: ring

    focusPolicy: Qt.TabFocus

    // A click as a tap gives it; nothing while disabled.
    function activate() {
        if (enabled)
            clicked()
    }

    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Accessible.onPressAction: activate()

    FocusRing {
        id: ring
        shown: control.visualFocus
    }
}
