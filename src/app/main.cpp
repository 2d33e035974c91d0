// The app: its entry, VantrelApp, in one phone-sized window.

#include "apiclient.h"
#include "vantrelapp.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The build's base URL is checked before anything uses it: a refusal is a message, not a crash.
    if (const std::optional<QString> problem =
            APIClient::baseURLProblem(QUrl(QStringLiteral(ORVANE_BASE_URL)))) {
        std::fprintf(stderr, "orvane: %s\n", qPrintable(*problem));
        return 1;
    }
    VantrelApp::prepareProcess();
    QGuiApplication app(argc, argv);
    VantrelApp vantrel;
    return vantrel.run();
}
