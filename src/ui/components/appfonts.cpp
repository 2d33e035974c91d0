#include "appfonts.h"

#include <QCoro/QCoroQml>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

AppFonts::AppFonts(QObject* parent) : QObject(parent) {}

bool AppFonts::load() {
    static const bool loaded = [] {
        bool ok = true;
        for (const char* file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
                                 "JetBrainsMono-Regular.ttf", "JetBrainsMono-Medium.ttf",
                                 "JetBrainsMono-SemiBold.ttf", "JetBrainsMono-Bold.ttf"}) {
            if (QFontDatabase::addApplicationFont(QStringLiteral(":/orvane/fonts/") + QLatin1String(file)) < 0)
                ok = false;
        }
        return ok;
    }();
    QFont font(sans());
    font.setPixelSize(17); // the phone's body size
    QGuiApplication::setFont(font);
    return loaded;
}

void prepareOrvaneApplication() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::load();
    static const bool registered = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(registered);
}

void installOrvaneUi(QQmlEngine& engine) {
    // The module's qmldir is a resource under :/Orvane.
    engine.addImportPath(QStringLiteral("qrc:/"));
}
