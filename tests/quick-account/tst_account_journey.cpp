// The whole signed-out journey, clicked and typed as a user would, against a real server
// on 127.0.0.1: sign up, verify the address, reset the password, sign in, sign out.

#include "apiclient.h"
#include "appfonts.h"
#include "authstore.h"
#include "memorysecretstore.h"
#include "qmlregistration.h"
#include "serverprocess.h"
#include "tokenstore.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

// The server (with its demo employee) and the app's session objects on it, and what the tests
// need of the server's side: the codes it e-mails (it logs them) and the administrator's approval.
class JourneyFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ error CONSTANT)

public:
    JourneyFixture()
        : m_server({QStringLiteral("--demo")}, ServerProcess::Storage::file), m_tokens(m_secrets) {
        if (!m_server.start()) {
            m_error = m_server.errorString();
            return;
        }
        m_api = std::make_unique<APIClient>(m_server.baseURL(), m_tokens);
        APIClient::installShared(m_api.get());
        m_auth = std::make_unique<AuthStore>(*m_api);
    }
    ~JourneyFixture() override {
        // As the app entry does at its end: nothing the journey started stays in flight.
        if (m_api)
            m_api->finishAtShutdown();
        m_auth.reset();
        APIClient::installShared(nullptr);
    }

    QString error() const { return m_error; }
    AuthStore* auth() const { return m_auth.get(); }

    // Restores the session as the app does at start (no tokens: signed out).
    Q_INVOKABLE void bootstrap() {
        if (m_auth)
            m_auth->bootstrap();
    }
    Q_INVOKABLE int codeCount(const QString& email) { return int(m_server.codesFor(email).size()); }
    Q_INVOKABLE QString lastCode(const QString& email) {
        return m_server.lastCode(email).value_or(QString());
    }
    // The server's last lines, for a failure message.
    Q_INVOKABLE QString recentOutput() { return m_server.outputLines().mid(-12).join(u'\n'); }
    Q_INVOKABLE bool approve(const QString& email) {
        return m_server.admin(QStringLiteral("approve"), email).exitCode == 0;
    }

private:
    ServerProcess m_server;
    MemorySecretStore m_secrets;
    TokenStore m_tokens;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<AuthStore> m_auth;
    QString m_error;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        prepareOrvaneApplication();
        fixture = std::make_unique<JourneyFixture>();
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        installOrvaneUi(*engine);
        AuthStoreForeign::setInstance(fixture->auth());
        engine->rootContext()->setContextProperty(QStringLiteral("Server"), fixture.get());
    }

    void cleanupTestCase() { fixture.reset(); }

private:
    std::unique_ptr<JourneyFixture> fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(orvane_account_journey, Setup)

#include "tst_account_journey.moc"
