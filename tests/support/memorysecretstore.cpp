/*
 * Keeps secrets in a list in the order added; the coroutine operations call the plain ones and
 * await nothing.
 */
#include "memorysecretstore.h"

// Searches from the oldest entry, so of two items with the same service and account the first
// added is returned.
std::optional<QByteArray> MemorySecretStore::item(const QString& service, const QString& account) const {
    for (const Item& item : m_items) {
        if (item.service == service && item.account == account)
            return item.data;
    }
    return std::nullopt;
}

// Removes every duplicate of the pair; finding none is no failure, and remove() reports true
// either way.
void MemorySecretStore::removeItem(const QString& service, const QString& account) {
    m_items.removeIf([&](const Item& item) { return item.service == service && item.account == account; });
}

void MemorySecretStore::addItem(const QString& service, const QString& account, const QByteArray& data) {
    m_items.append({service, account, data});
}

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::read(QString service, QString account) {
    co_return item(service, account);
}

QCoro::Task<bool> MemorySecretStore::remove(QString service, QString account) {
    removeItem(service, account);
    co_return true;
}

QCoro::Task<bool> MemorySecretStore::add(QString service, QString account, QByteArray data) {
    addItem(service, account, data);
    co_return true;
}
