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

    // Makes Inter at the body size the application font and registers the bundled faces.
    // Returns false when a bundled face could not be registered.
    static bool load();
    // load() in its two halves. The application font is set on the GUI thread; the faces are
    // registered once per process, from any thread (Qt's font database is thread-safe), and
    // before the first QML object is created.
    static void setApplicationFont();
    static bool registerFaces();
};

// Everything a process showing the Orvane screens sets up, in order: prepareOrvaneApplication()
// after the QGuiApplication exists and before any QML engine; installOrvaneUi() on each engine.
// prepareOrvaneApplication() is prepareOrvaneStyle() and then AppFonts::load(); a process may
// instead call AppFonts::load() later, as long as it is before the first QML object is created.
void prepareOrvaneStyle();
void prepareOrvaneApplication();
void installOrvaneUi(QQmlEngine& engine);
