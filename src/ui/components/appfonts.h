#pragma once

#include <QObject>
#include <QString>

class QQmlEngine;

// The bundled typefaces: Inter for text, JetBrains Mono where a screen asks for the monospaced
// design. Bundled so the app looks the same on every machine.
class AppFonts : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sans READ sans CONSTANT)
    Q_PROPERTY(QString mono READ mono CONSTANT)

public:
    explicit AppFonts(QObject* parent = nullptr);

    static QString sans() { return QStringLiteral("Inter"); }
    static QString mono() { return QStringLiteral("JetBrains Mono"); }

    // Registers the bundled fonts and makes Inter at the body size the application font.
    // Returns false when a bundled font could not be registered.
    static bool load();
};

// Everything a process showing the Orvane screens sets up, in order: prepareOrvaneApplication()
// after the QGuiApplication exists and before any QML engine; installOrvaneUi() on each engine.
void prepareOrvaneApplication();
void installOrvaneUi(QQmlEngine& engine);
