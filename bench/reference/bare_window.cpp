// The start-up benchmark's floor: the smallest Qt Quick program, a window with one text, linking
// Qt Quick and nothing else.
#include "firstframe.h"

int main(int argc, char* argv[]) {
    return firstframe::showWindow(argc, argv, R"(import QtQuick
Window { width: 390; height: 844; visible: true; color: "#09152a"
    Text { anchors.centerIn: parent; text: "Orvane"; color: "white" } })");
}
