#pragma once

#include "authstore.h"
#include "sessionexpirywatcher.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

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

    // Starts the one restore of the session and loads the window; null when the window did not
    // load. Nothing has been drawn when it returns, and the answer of the restore's request is
    // handled in the event loop.
    QQuickWindow* start();
    // start(), then the event loop until the app quits.
    int run();

    QQuickWindow* window() const { return m_window; }
    QQmlApplicationEngine& engine() { return *m_engine; }

    AuthStore auth;
    SessionEvents& sessionEvents;

private:
    SessionExpiryWatcher m_expiry;
    // Declared last: the screens go before the stores they draw from.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_started = false;
};
