/*
 * Builds a working client session inside the test process and lets QML steer what surrounds it.
 * Requests made through the shared API client reach the scripted server, which takes its answers
 * from enqueue and setFallback and is later asked what it received. The token store sits on an
 * in-memory secret store, and location managers get scripted platforms from a factory installed
 * here. The client and token store last as long as the fixture, while newSession replaces the
 * session store and its expiry watcher, so it must run before bootstrap or signIn can reach a
 * session.
 */
#include "quickfixture.h"
#include "tokenaccess.h"

#include "apiclient.h"
#include "attendancestore.h"
#include "authstore.h"
#include "memorysecretstore.h"
#include "scriptedpositionplatform.h"
#include "sessionevents.h"
#include "sessionexpirywatcher.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <qpa/qwindowsysteminterface.h>

QuickFixture::QuickFixture()
    : m_server(std::make_unique<FixtureServer>()), m_secrets(std::make_unique<MemorySecretStore>()),
      m_tokens(std::make_unique<TokenStore>(*m_secrets)),
      // The live screenshot run talks to a running server instead of the scripted server.
      m_api(std::make_unique<APIClient>(qEnvironmentVariableIsSet("ORVANE_SCREENSHOT_SERVER")
                                            ? QUrl(qEnvironmentVariable("ORVANE_SCREENSHOT_SERVER"))
                                            : m_server->baseURL(),
                                        *m_tokens)) {
    APIClient::installShared(m_api.get());
    m_position = ScriptedPositionPlatform::position(12.9716, 77.5946, 8.5);
    // The lambda reads the two location members when a platform is made, not now, so setLocation
    // and holdLocation affect later platforms and leave existing ones as they were.
    LocationManager::setPlatformFactory([this]() -> std::unique_ptr<PositionPlatform> {
        auto platform =
            std::make_unique<ScriptedPositionPlatform>(static_cast<AuthorizationStatus>(m_authorization));
        if (m_position)
            platform->answerRequestsWith(*m_position);
        else
            platform->answerNothing();
        return platform;
    });
}

QuickFixture::~QuickFixture() {
    // The factory captures this fixture, so it is taken out before the members it reads go away.
    LocationManager::setPlatformFactory({});
    // The watcher was built on a reference to the session store and must go first. Left to member
    // order, the store would be destroyed before it, being declared last.
    m_watcher.reset();
    m_auth.reset();
    APIClient::installShared(nullptr);
}

QString QuickFixture::screenshotDir() const {
    return qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
}

QString QuickFixture::baseURL() const {
    return m_server->baseURL().toString();
}

AuthStore* QuickFixture::newSession() {
    // The old watcher refers to the old store, which is destroyed when m_auth is reassigned below.
    // The returned pointer stays owned by the fixture and dangles after the next call.
    m_watcher.reset();
    // An expiry announced by an earlier test file would sign the new session out at once.
    SessionEvents::shared().setExpiredAt(std::nullopt);
    m_auth = std::make_unique<AuthStore>(*m_api);
    m_watcher = std::make_unique<SessionExpiryWatcher>(SessionEvents::shared(), *m_auth);
    return m_auth.get();
}

namespace {

FixtureResponse response(int status, const QString& body, int delayMs) {
    FixtureResponse r = FixtureResponse::json(status, body.toUtf8());
    r.delay = std::chrono::milliseconds(delayMs);
    return r;
}

} // namespace

void QuickFixture::enqueue(const QString& method, const QString& path, int status, const QString& body,
                           int delayMs) {
    m_server->enqueue(method.toLatin1(), path, response(status, body, delayMs));
}

void QuickFixture::setFallback(const QString& method, const QString& path, int status, const QString& body,
                               int delayMs) {
    m_server->setFallback(method.toLatin1(), path, response(status, body, delayMs));
}

void QuickFixture::reset() {
    m_server->reset();
}

int QuickFixture::count(const QString& method, const QString& path) const {
    return m_server->count(method.toLatin1(), path);
}

QVariant QuickFixture::lastBody(const QString& method, const QString& path) const {
    const auto requests = m_server->requests(method.toLatin1(), path);
    // With no request yet, QML gets an empty object, so looking up a field gives undefined instead
    // of throwing.
    if (requests.isEmpty())
        return QVariantMap();
    return requests.last().json().toVariant();
}

QString QuickFixture::lastQueryItem(const QString& method, const QString& path, const QString& name) const {
    const auto requests = m_server->requests(method.toLatin1(), path);
    // An empty string can mean no request, no such item or an empty value. Percent escapes are
    // decoded: a%2Fb reads as a/b.
    return requests.isEmpty() ? QString() : requests.last().query.queryItemValue(name, QUrl::FullyDecoded);
}

void QuickFixture::storeTokens(const QString& access, const QString& refresh) {
    storeToken(*m_tokens, TokenStore::accessToken, access);
    storeToken(*m_tokens, TokenStore::refreshToken, refresh);
}

void QuickFixture::clearTokens() {
    storeToken(*m_tokens, TokenStore::accessToken, std::nullopt);
    storeToken(*m_tokens, TokenStore::refreshToken, std::nullopt);
}

void QuickFixture::announceExpiry() {
    SessionEvents::shared().setExpiredAt(QDateTime::currentDateTimeUtc());
}

void QuickFixture::bootstrap() {
    if (m_auth)
        m_auth->bootstrap();
}

void QuickFixture::signIn(const QString& fullName) {
    const QJsonObject user{{"id", "u-1"},
                           {"fullName", fullName},
                           {"email", "asha@example.com"},
                           {"role", "EMPLOYEE"},
                           {"status", "APPROVED"}};
    const QJsonObject answer{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", user}};
    // The answer is queued before login sends its request, so the scripted server has it ready;
    // the password plays no part in choosing it.
    m_server->enqueue("POST", "auth/login", FixtureResponse::json(200, QJsonDocument(answer)));
    if (m_auth)
        m_auth->login(QStringLiteral("asha@example.com"), QStringLiteral("x"));
}

void QuickFixture::setLocation(int authorization, double latitude, double longitude, double accuracy) {
    m_authorization = authorization;
    m_position = ScriptedPositionPlatform::position(latitude, longitude, accuracy);
}

void QuickFixture::holdLocation(int authorization) {
    m_authorization = authorization;
    // An empty position is what makes the factory choose answerNothing.
    m_position.reset();
}

bool QuickFixture::showBanner(QObject* store, const QString& text, int kind) {
    auto* attendance = qobject_cast<AttendanceStore*>(store);
    if (!attendance)
        return false;
    attendance->setBanner(
        AttendanceStore::Banner::make(text, static_cast<AttendanceStore::Banner::Kind>(kind)));
    return true;
}

void QuickFixture::setApplicationState(int state) {
    // Synchronous delivery has the change handled before this returns, so a test can check its
    // effect on the next line. The true argument propagates the state even if it equals the
    // current one.
    QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        Qt::ApplicationState(state), true);
}
