import QtQuick
import QtQuick.Layouts
import Orvane

// The password rule under a new-password field. A hint only: the server judges the password.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 2
    text: "Min 8 chars with upper, lower & a number."
    color: Theme.textMuted
    font.pixelSize: Theme.textSize(11)
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
