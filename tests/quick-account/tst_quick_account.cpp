// The account screens, clicked and typed as a user would, against a fixture server on 127.0.0.1.

#include "appfonts.h"
#include "qmlregistration.h"
#include "quickfixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        prepareOrvaneApplication();
        fixture = std::make_unique<QuickFixture>();
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        installOrvaneUi(*engine);
        // Every test file starts with a fresh session store in phase loading.
        AuthStoreForeign::setInstance(fixture->newSession());
        engine->rootContext()->setContextProperty(QStringLiteral("Fixture"), fixture.get());
    }

    void cleanupTestCase() { fixture.reset(); }

private:
    std::unique_ptr<QuickFixture> fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(orvane_account_screens, Setup)

#include "tst_quick_account.moc"
