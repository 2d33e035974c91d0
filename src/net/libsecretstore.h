#pragma once

#include "secretstore.h"

#include <chrono>

// The Secret Service (gnome-keyring, KWallet) through libsecret. Writes and removals use its
// asynchronous API, whose callbacks the Qt event loop dispatches (it runs GLib's main context on
// Linux); a read runs libsecret's blocking lookup on a GLib worker thread instead, so that the
// first one's D-Bus set-up and session key exchange cost the main thread nothing at start-up, and
// its outcome comes back on the main context too. Each call has a time limit: a service that has
// not answered by then is cancelled and the call fails, so a stalled keyring never holds the app.
// Items are generic passwords with the two attributes "service" and "account" in the default
// collection. libsecret's glib headers clash with Qt's keywords, so they stay in the .cpp.
class LibsecretStore : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultLimit{5000};

    explicit LibsecretStore(std::chrono::milliseconds limit = defaultLimit);

    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<bool> remove(QString service, QString account) override;
    QCoro::Task<bool> add(QString service, QString account, QByteArray data) override;

    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};
