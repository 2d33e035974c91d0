/*
 * Merges repeated requests into one queued signal, with m_pending telling whether one is already
 * waiting.
 */
#include "deferredcall.h"

DeferredCall::DeferredCall(QObject* parent) : QObject(parent) {}

void DeferredCall::schedule() {
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a slot calling schedule() again gets another
            // turn.
            m_pending = false;
            emit triggered();
        },
        Qt::QueuedConnection);
}
