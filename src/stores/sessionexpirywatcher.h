#pragma once

#include <QObject>
#include <QPointer>

class AuthStore;
class SessionEvents;

// Signs the user out each time a session expiry is announced: every present value of
// `expiredAt`, the one already there at construction included; an absent value does nothing.
// The app entry creates one beside its AuthStore.
class SessionExpiryWatcher : public QObject {
    Q_OBJECT

public:
    SessionExpiryWatcher(SessionEvents& events, AuthStore& auth, QObject* parent = nullptr);

private:
    void deliver();

    QPointer<SessionEvents> m_events;
    QPointer<AuthStore> m_auth;
};
