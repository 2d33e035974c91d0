#include "vantrelapp.h"

#include "appfonts.h"
#include "qmlregistration.h"
#include "sessionevents.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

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
    // The style, fonts and QML types are in place before there is an engine.
    prepareOrvaneApplication();
    m_engine = std::make_unique<QQmlApplicationEngine>();
}

VantrelApp::~VantrelApp() = default;

QQuickWindow* VantrelApp::load() {
    if (m_window)
        return m_window;
    installOrvaneUi(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/Orvane/app/Window.qml")));
    if (!m_engine->rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    return m_window;
}

void VantrelApp::startUp() {
    if (m_started)
        return;
    m_started = true;
    bootstrapOnce(&auth);
}

int VantrelApp::run() {
    if (!load())
        return 1;
    // Once per run, when the content is first shown.
    startUp();
    return QGuiApplication::exec();
}
