// The start-up benchmark's reference: a window built from the Qt modules the app's screens
// import (Controls, Layouts, Shapes, Templates), and none of the app's code: what
// importing them costs at the least, in time and memory.
#include "firstframe.h"

int main(int argc, char* argv[]) {
    return firstframe::showWindow(argc, argv, R"(import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
ApplicationWindow { width: 390; height: 844; visible: true; color: "#09152a"
    StackView { anchors.fill: parent; initialItem: ColumnLayout { Shape {} T.Control {} Button {}
        Text { text: "Orvane"; color: "white" } } } })");
}
