#pragma once

#include "secretstore.h"

// The Secret Service (gnome-keyring, KWallet) through libsecret's synchronous API. Items are
// generic passwords with the two attributes "service" and "account" in the default collection.
// libsecret's glib headers clash with Qt's keywords, so they stay in the .cpp.
class LibsecretStore : public SecretStore {
public:
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void remove(const QString& service, const QString& account) override;
    void add(const QString& service, const QString& account, const QByteArray& data) override;
};
