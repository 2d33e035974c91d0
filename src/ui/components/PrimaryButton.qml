import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The full-width action button; shows a white spinner instead of its title while loading.
Button {
    id: control
    property string title
    property bool loading: false
    property color color: Theme.accent
    property bool disabled: false
    signal action()

    Layout.fillWidth: true
    enabled: !loading && !disabled
    topPadding: 14
    bottomPadding: 14
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.NoFocus

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: label.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                visible: control.loading
                running: control.loading
                width: 20
                height: 20
                padding: 0
                palette.dark: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                visible: !control.loading
                text: control.title
                color: "white"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: 12
        color: control.color
        opacity: control.disabled || control.loading ? 0.5 : 1
    }

    onClicked: control.action()

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: loading ? qsTr("In progress") : ""
}
