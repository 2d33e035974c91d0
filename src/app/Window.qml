import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The app's one window: phone proportions, dark scheme, accent tint.
ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: "Orvane"
    color: Theme.background
    palette.window: Theme.background
    palette.base: Theme.field
    palette.text: Theme.textPrimary
    palette.windowText: Theme.textPrimary
    palette.buttonText: Theme.textPrimary
    palette.button: Theme.card
    palette.highlight: Theme.accent
    palette.dark: Theme.accent

    RootView {
        anchors.fill: parent
    }
}
