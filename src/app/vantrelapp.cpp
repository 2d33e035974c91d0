#include "vantrelapp.h"

#include "apiclient.h"
#include "appfonts.h"
#include "qmlregistration.h"
#include "sessionevents.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

QUrl windowUrl() {
    return QUrl(QStringLiteral("qrc:/Orvane/app/Window.qml"));
}

void silentMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

QCoro::Task<void> bootstrapOnce(QPointer<AuthStore> auth) {
    if (auth)
        co_await auth->bootstrap();
}

} // namespace

void VantrelApp::prepareProcess(QtMessages messages) {
    if (messages == QtMessages::dropped)
        qInstallMessageHandler(silentMessageHandler);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vantrel"));
}

VantrelApp::VantrelApp() : sessionEvents(SessionEvents::shared()), m_expiry(sessionEvents, auth) {
    AuthStoreForeign::setInstance(&auth);
    // The style and QML types before there is an engine; the fonts follow in start().
    prepareOrvaneStyle();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    installOrvaneUi(*m_engine);
}

VantrelApp::~VantrelApp() {
    // The screens go first, and with them the stores and location managers they own; their
    // cancelled work, and every request still out, then runs to its end while the application
    // object is there to deliver it (the event loop has stopped for good).
    m_engine.reset();
    APIClient::shared().finishAtShutdown();
}

QQuickWindow* VantrelApp::start() {
    if (m_started)
        return m_window;
    m_started = true;

    // Start-up work overlaps: the engine's loader thread reads the QML module while this thread
    // registers the fonts and reads the stored tokens.
    QQmlComponent early(m_engine.get(), windowUrl(), QQmlComponent::Asynchronous);

    // The loader stops at each plugin it imports until this thread answers; it is answered
    // between font faces. Only the loader's own requests are delivered (Qt posts them as
    // QEvent::User), nothing else that may be queued.
    AppFonts::load([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::User); });

    // The one restore of the session: the token read happens now and GET auth/me is answered
    // while the rest loads. Its answer is handled only once the event loop runs, so RootView
    // starts from phase loading (or signedOut, decided without a request when no token is stored).
    bootstrapOnce(&auth);

    // Waits for the loader to finish, then creates the window.
    m_engine->load(windowUrl());
    if (!m_engine->rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    return m_window;
}

int VantrelApp::run() {
    if (!start())
        return 1;
    return QGuiApplication::exec();
}
