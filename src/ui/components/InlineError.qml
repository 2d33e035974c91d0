import QtQuick
import QtQuick.Layouts
import Orvane

// A red error line under a form's fields.
Text {
    property string message

    Layout.fillWidth: true
    text: message
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.danger
    font.pixelSize: Theme.textSize(13)
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
}
