/*
 * Routes each change of the session's expiry mark, and its initial value, through one check that
 * may log out.
 */
#include "sessionexpirywatcher.h"

#include "authstore.h"
#include "sessionevents.h"

SessionExpiryWatcher::SessionExpiryWatcher(SessionEvents& events, AuthStore& auth, QObject* parent)
    : QObject(parent), m_events(&events), m_auth(&auth) {
    connect(&events, &SessionEvents::expiredAtChanged, this, &SessionExpiryWatcher::deliver);
    // The connection only catches later changes, so a value already set needs this direct call.
    deliver();
}

void SessionExpiryWatcher::deliver() {
    // Each QPointer reads null once its object is destroyed.
    if (m_events && m_auth && m_events->expiredAt())
        m_auth->logout();
}
