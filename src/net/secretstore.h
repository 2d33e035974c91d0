#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// The platform's secure credential store, reduced to what the token store needs: one secret
// item per (service, account). Every operation is asynchronous, ends within the store's own
// time limit and never throws; a store that cannot serve a read answers absent, and a write
// reports whether it was done.
//
// Arguments are taken by value: they must outlive the caller's first suspension.
class SecretStore {
public:
    virtual ~SecretStore();

    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // Removes every item of (service, account); removing a missing item succeeds.
    virtual QCoro::Task<bool> remove(QString service, QString account) = 0;
    // Adds one item; callers remove the old one first.
    virtual QCoro::Task<bool> add(QString service, QString account, QByteArray data) = 0;
};
