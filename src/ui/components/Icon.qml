import QtQuick

// A system symbol by name, drawn from the vendored SVG set in one colour.
Image {
    id: icon
    property string name
    property color color: "white"
    property real size: 17

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: name.length > 0 ? "image://orvaneicon/" + name + "/" + String(color).slice(1) : ""
    Accessible.ignored: true
}
