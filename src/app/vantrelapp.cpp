#include "vantrelapp.h"

#include "animationcatchup.h"
#include "apiclient.h"
#include "appfonts.h"
#include "qmlregistration.h"
#include "sessionevents.h"
#include "todayhandoff.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QtQml/qqmlextensionplugin.h>

#include <utility>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

QUrl windowUrl() {
    return QUrl(QStringLiteral("qrc:/Orvane/app/Window.qml"));
}

// RootView's tabs and sign-in screen, which it loads by these URLs.
QUrl tabsUrl() {
    return QUrl(QStringLiteral("qrc:/Orvane/app/MainTabView.qml"));
}

QUrl signInUrl() {
    return QUrl(QStringLiteral("qrc:/Orvane/screens/LoginView.qml"));
}

void silentMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void VantrelApp::prepareProcess(QtMessages messages) {
    if (messages == QtMessages::dropped)
        qInstallMessageHandler(silentMessageHandler);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
}

VantrelApp::VantrelApp() : sessionEvents(SessionEvents::shared()) {
    AuthStoreForeign::setInstance(&auth);
    // The style and QML types before there is an engine; the engine and the fonts follow in
    // start().
    prepareOrvaneStyle();
}

VantrelApp::~VantrelApp() {
    // The screens go first, and with them the stores and location managers they own; their
    // cancelled work, and every request still out, then runs to its end while the application
    // object is there to deliver it (the event loop has stopped for good).
    m_root.reset();
    m_tabsComponent.reset();
    m_signInComponent.reset();
    m_windowComponent.reset();
    m_engine.reset();
    // A today answer nobody took ends with the other requests.
    TodayHandoff::drop();
    APIClient::shared().finishAtShutdown();
}

void VantrelApp::start(std::function<void(QQuickWindow*)> created) {
    if (m_started)
        return;
    m_started = true;
    m_created = std::move(created);

    // Start-up work overlaps: the engine's loader thread reads the QML module, the secret store's
    // worker reads the tokens and another thread registers the fonts, while the event loop sends
    // the restore's request and serves the loader. The secret store is asked first: its answer
    // is often the last to come, and making the engine takes a few milliseconds.
    restoreSession();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    installOrvaneUi(*m_engine);
    m_windowComponent =
        std::make_unique<QQmlComponent>(m_engine.get(), windowUrl(), QQmlComponent::Asynchronous);
    // A restore that got this far while there was no engine yet asked for its screen in vain.
    if (m_screenAhead)
        loadScreenAhead(*std::exchange(m_screenAhead, std::nullopt));

    // The faces are registered on a thread of their own, so that this thread is free to answer
    // the loader, which stops at each plugin it imports until this thread has initialised it.
    AppFonts::setApplicationFont();
    m_fonts = std::async(std::launch::async, [] { return AppFonts::registerFaces(); });

    if (m_windowComponent->isLoading())
        QObject::connect(m_windowComponent.get(), &QQmlComponent::statusChanged, m_windowComponent.get(),
                         [this] { windowLoaded(); });
    else
        windowLoaded();
}

void VantrelApp::windowLoaded() {
    if (m_loaded || m_windowComponent->isLoading())
        return;
    m_loaded = true;
    // No screen asked for yet, so the secret store has not answered: the loader would sit idle,
    // so it reads the sign-in screen meanwhile, the one shown unless tokens turn up.
    if (!m_tabsComponent && !m_signInComponent)
        loadScreenAhead(false);
    // No QML object before the faces are in.
    if (m_fonts.valid())
        m_fonts.wait();
    if (m_windowComponent->isReady()) {
        m_root.reset(m_windowComponent->create());
        m_window = qobject_cast<QQuickWindow*>(m_root.get());
    }
    if (!m_window)
        m_root.reset();
    else
        new AnimationCatchUp(*m_window);
    if (m_created)
        m_created(m_window);
    m_expiry = std::make_unique<SessionExpiryWatcher>(sessionEvents, auth);
    if (m_restored)
        auth.publish(*std::exchange(m_restored, std::nullopt));
}

void VantrelApp::loadScreenAhead(bool signedIn) {
    if (!m_engine) {
        m_screenAhead = signedIn;
        return;
    }
    std::unique_ptr<QQmlComponent>& component = signedIn ? m_tabsComponent : m_signInComponent;
    if (component)
        return;
    // The engine keeps the compiled types; RootView's own load of the same URL then finds them
    // loaded, or waits for this load instead of starting another.
    component = std::make_unique<QQmlComponent>(m_engine.get(), signedIn ? tabsUrl() : signInUrl(),
                                                QQmlComponent::Asynchronous);
}

QCoro::Task<void> VantrelApp::restoreSession() {
    // The store is a member: while it is there, so is this entry.
    QPointer<AuthStore> store(&auth);
    // Stored tokens make the tabs likely: their types load beside the session check.
    AuthStore::Restored restored =
        co_await auth.restore(AuthStore::Prefetch::today, [this] { loadScreenAhead(true); });
    if (!store)
        co_return;
    // No session: the sign-in screen is next.
    if (!restored.session)
        loadScreenAhead(false);
    if (m_loaded)
        auth.publish(std::move(restored));
    else
        m_restored = std::move(restored);
}

int VantrelApp::run() {
    bool failed = false;
    start([&failed](QQuickWindow* window) {
        failed = !window;
        if (failed)
            QCoreApplication::exit(1);
    });
    // The window may have failed before the event loop ran, when exit() does not reach it.
    if (failed)
        return 1;
    return QGuiApplication::exec();
}
