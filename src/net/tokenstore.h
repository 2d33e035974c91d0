#pragma once

#include <QString>

#include <optional>

class SecretStore;

// The two session tokens, one secret item per account under one service name. Nothing is kept
// in memory: every get asks the secret store afresh.
class TokenStore {
public:
    static inline const QString service = QStringLiteral("io.vantrel.app.tokens");
    static inline const QString accessToken = QStringLiteral("accessToken");
    static inline const QString refreshToken = QStringLiteral("refreshToken");

    explicit TokenStore(SecretStore& secrets);

    // The stored text (the empty text counts as stored), or absent when there is no item, the
    // store cannot serve the read, or the item is not valid UTF-8.
    std::optional<QString> get(const QString& account) const;
    // Replaces the item with `value`, or removes it when `value` is absent. A failed write leaves
    // the item missing.
    void set(const QString& account, const std::optional<QString>& value);

    SecretStore& secrets() const { return m_secrets; }

private:
    SecretStore& m_secrets;
};
