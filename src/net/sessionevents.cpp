#include "sessionevents.h"

SessionEvents::SessionEvents(QObject* parent) : QObject(parent) {}

SessionEvents& SessionEvents::shared() {
    // Never destroyed: observers (the QML engine among them) may outlive static destruction order.
    static SessionEvents* const instance = new SessionEvents;
    return *instance;
}

void SessionEvents::setExpiredAt(std::optional<QDateTime> value) {
    m_expiredAt = std::move(value);
    emit expiredAtChanged();
}
