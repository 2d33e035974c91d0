import QtQuick
import QtQuick.Layouts
import Orvane

// A green confirmation line under a form's fields, shown as plain text.
Text {
    property string message

    Layout.fillWidth: true
    Layout.topMargin: 6
    text: message
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.success
    font.pixelSize: Theme.textSize(13)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
