import QtQuick
import QtQuick.Layouts
import Orvane

// A green confirmation line under a form's fields, shown as plain text; spoken as it appears.
Text {
    property string message

    Layout.fillWidth: true
    Layout.topMargin: 6
    text: message
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.success
    font.pixelSize: Theme.textSize(13)
    Accessible.role: Accessible.Notification
    Accessible.name: text
}
