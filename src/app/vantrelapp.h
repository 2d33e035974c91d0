#pragma once

#include "authstore.h"
#include "sessionexpirywatcher.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class SessionEvents;

// The app entry: the one AuthStore, the shared SessionEvents with the watcher that signs out on
// an expired session, and RootView in one window, its session restored once at start.
// The app's main() is its one ordinary host; the end-to-end tour and the start-up benchmark run
// the same entry in their own processes.
class VantrelApp {
public:
    enum class QtMessages { dropped, kept };

    // Before the QGuiApplication exists: the application's names and, unless a host wants
    // Qt's messages on its standard error, the handler that drops them (the app writes no log).
    static void prepareProcess(QtMessages messages = QtMessages::dropped);

    // After the QGuiApplication exists, and after a host's own APIClient::installShared().
    VantrelApp();
    ~VantrelApp();
    VantrelApp(const VantrelApp&) = delete;
    VantrelApp& operator=(const VantrelApp&) = delete;

    // Starts the one restore of the session and the window's load, and returns at once: both go
    // on in the event loop, side by side. The window is handed to `created` once it exists (null
    // when it did not load), before anything is drawn. The restore's outcome is shown only once
    // the window exists, so RootView always starts from its spinner.
    void start(std::function<void(QQuickWindow*)> created = {});
    // start(), then the event loop until the app quits.
    int run();

    QQuickWindow* window() const { return m_window; }
    // The window's engine, from start() on.
    QQmlApplicationEngine& engine() { return *m_engine; }

    AuthStore auth;
    SessionEvents& sessionEvents;

private:
    void windowLoaded();
    // Starts loading the types of the tabs (signed in) or of the sign-in screen in the
    // background, once each; before there is an engine, once there is one.
    void loadScreenAhead(bool signedIn);
    QCoro::Task<void> restoreSession();

    // Made once the window exists: an expiry announced while it loads (a refused refresh in the
    // restore) then signs out from the spinner, as the restore's own outcome does.
    std::unique_ptr<SessionExpiryWatcher> m_expiry;
    // Declared last: the screens go before the stores they draw from.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_windowComponent;
    std::unique_ptr<QQmlComponent> m_tabsComponent;
    std::unique_ptr<QQmlComponent> m_signInComponent;
    std::unique_ptr<QObject> m_root;
    QPointer<QQuickWindow> m_window;
    std::function<void(QQuickWindow*)> m_created;
    // The bundled faces being registered; the window waits for them.
    std::future<bool> m_fonts;
    // A restore that ended before the window existed, shown when it does.
    std::optional<AuthStore::Restored> m_restored;
    bool m_started = false;
    bool m_loaded = false;
    // The screen the restore asked for before start() had made the engine.
    std::optional<bool> m_screenAhead;
};
