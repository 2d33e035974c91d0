import QtQuick
import Orvane

// The full-screen background behind every screen.
Rectangle {
    anchors.fill: parent
    color: Theme.background
}
