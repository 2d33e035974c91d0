import QtQuick
import QtQuick.Layouts
import Orvane

// The app's logo and name above the signed-out screens.
RowLayout {
    id: root
    property string subtitle

    Layout.fillWidth: true
    spacing: 12

    Image {
        objectName: "appLogo"
        // AppLogo is square with its corners rounded to the 46-point frame's radius of 12.
        source: "image://orvane/AppLogo.svg"
        sourceSize.width: 92
        sourceSize.height: 92
        Layout.preferredWidth: 46
        Layout.preferredHeight: 46
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.role: Accessible.Graphic
        Accessible.name: "Orvane"
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Text {
            text: "Orvane"
            color: "white"
            font.pixelSize: Theme.textSize(17)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            text: root.subtitle
            color: Theme.textSecondary
            font.pixelSize: Theme.textSize(12)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
