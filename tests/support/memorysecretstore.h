#pragma once

#include "secretstore.h"

#include <QList>

// An in-process secret store for tests. Like a real store it keeps every item added, so a
// caller that forgets to remove first ends up with two. Every operation ends at once.
class MemorySecretStore : public SecretStore {
public:
    struct Item {
        QString service;
        QString account;
        QByteArray data;
    };

    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<bool> remove(QString service, QString account) override;
    QCoro::Task<bool> add(QString service, QString account, QByteArray data) override;

    const QList<Item>& items() const { return m_items; }
    // The same operations, without a coroutine, for tests that arrange or inspect the store.
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    void removeItem(const QString& service, const QString& account);
    void addItem(const QString& service, const QString& account, const QByteArray& data);

private:
    QList<Item> m_items;
};
