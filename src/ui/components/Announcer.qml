import QtQuick
import Orvane

// Says a short text to screen readers and shows nothing: a notification that appears, empty and
// without size, with the text as its name, and goes again a moment later.
Item {
    id: notice
    objectName: "announcer"
    property string text
    // How long the notification stays on the accessibility bus for a reader to look it over.
    property int life: 1500

    function announce(words: string): void {
        // Gone and back, so the same words twice are said twice.
        visible = false
        text = words
        visible = true
        lifeTimer.restart()
    }

    visible: false
    width: 0
    height: 0
    Accessible.role: Accessible.Notification
    Accessible.name: text

    Timer {
        id: lifeTimer
        interval: notice.life
        onTriggered: notice.visible = false
    }
}
