#pragma once

#include "appfonts.h"
#include "qmlregistration.h"
#include "quickfixture.h"

#include <QFont>
#include <QGuiApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

// The set-up every screen-test program shares: the app's fonts and QML module, a fixture reachable
// from QML as `Fixture`, and a fresh session store in phase loading for every test file.
class QuickSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        // ORVANE_TEST_TEXT_SCALE=1.5: the platform's font at 1.5 times the stock 11 pt, as its
        // larger-text setting leaves it, before the app takes its text scale from it.
        if (const double scale = qEnvironmentVariable("ORVANE_TEST_TEXT_SCALE").toDouble(); scale > 0) {
            QFont platform = QGuiApplication::font();
            platform.setPointSizeF(11 * scale);
            QGuiApplication::setFont(platform);
        }
        prepareOrvaneApplication();
        fixture = std::make_unique<QuickFixture>();
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        installOrvaneUi(*engine);
        AuthStoreForeign::setInstance(fixture->newSession());
        engine->rootContext()->setContextProperty(QStringLiteral("Fixture"), fixture.get());
    }

    void cleanupTestCase() { fixture.reset(); }

private:
    std::unique_ptr<QuickFixture> fixture;
};
