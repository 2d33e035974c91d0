#pragma once

#include "secretstore.h"

#include <QList>

// An in-process secret store for tests. Like a real store it keeps every item added, so a
// caller that forgets to remove first ends up with two.
class MemorySecretStore : public SecretStore {
public:
    struct Item {
        QString service;
        QString account;
        QByteArray data;
    };

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void remove(const QString& service, const QString& account) override;
    void add(const QString& service, const QString& account, const QByteArray& data) override;

    const QList<Item>& items() const { return m_items; }

private:
    QList<Item> m_items;
};
