/*
 * Serves secrets from a plain list in insertion order, which reads scan from the oldest item on.
 */
#include "memorysecretstore.h"

std::optional<QByteArray> MemorySecretStore::read(const QString& service, const QString& account) {
    // The first match wins: after adding A, then B, without a remove, this returns A.
    for (const Item& item : m_items) {
        if (item.service == service && item.account == account)
            return item.data;
    }
    return std::nullopt;
}

void MemorySecretStore::remove(const QString& service, const QString& account) {
    m_items.removeIf([&](const Item& item) { return item.service == service && item.account == account; });
}

void MemorySecretStore::add(const QString& service, const QString& account, const QByteArray& data) {
    m_items.append({service, account, data});
}
