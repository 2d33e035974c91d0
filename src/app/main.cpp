// The app: its entry, VantrelApp, in one phone-sized window.

#include "vantrelapp.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
    VantrelApp::prepareProcess();
    QGuiApplication app(argc, argv);
    VantrelApp vantrel;
    return vantrel.run();
}
