import QtQuick
import QtQuick.Layouts
import Orvane

// A red error line under a form's fields. A notification on the accessibility bus: screen
// readers speak it as it appears (they say nothing for an alert that merely shows).
Text {
    property string message

    Layout.fillWidth: true
    text: message
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.danger
    font.pixelSize: Theme.textSize(13)
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.Notification
    Accessible.name: message
}
