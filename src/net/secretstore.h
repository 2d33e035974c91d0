#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The platform's secure credential store, reduced to what the token store needs: one secret
// item per (service, account). Every operation is synchronous and never throws; a store that
// cannot serve a read answers absent, and a failed write simply leaves the item missing.
class SecretStore {
public:
    virtual ~SecretStore();

    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    // Removes every item of (service, account); removing a missing item is fine.
    virtual void remove(const QString& service, const QString& account) = 0;
    // Adds one item; callers remove the old one first.
    virtual void add(const QString& service, const QString& account, const QByteArray& data) = 0;
};
