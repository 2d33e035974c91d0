#pragma once

#include "appfonts.h"
#include "quickfixture.h"
#include "qmlregistration.h"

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
