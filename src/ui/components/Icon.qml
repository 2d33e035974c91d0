import QtQuick
import Orvane

// A system symbol by name, drawn from the vendored SVG set in one colour, in a size-by-size box.
SymbolImage {
    property real size: 17

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
}
