import QtQuick

// A system symbol by name, drawn from the vendored SVG set in one colour, in a size-by-size box.
Item {
    id: icon
    property string name
    property color color: "white"
    property real size: 17

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(Math.ceil(icon.size * 2), Math.ceil(icon.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: icon.name.length > 0 ? "image://orvaneicon/" + icon.name + "/" + String(icon.color).slice(1) : ""
    }
}
