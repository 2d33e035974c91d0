import QtQuick
import QtQuick.Layouts
import Orvane

// The small upper-case label above a field.
Item {
    id: root
    property string text

    Layout.fillWidth: true
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        width: root.width
        text: Theme.capitals(root.text)
        color: Theme.textMuted
        font.family: AppFonts.mono
        font.pixelSize: Theme.textSize(10)
        font.weight: Font.Medium
        font.letterSpacing: 0.6
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
