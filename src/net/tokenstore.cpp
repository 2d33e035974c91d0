#include "tokenstore.h"

#include "secretstore.h"

#include <QStringDecoder>

TokenStore::TokenStore(SecretStore& secrets) : m_secrets(secrets) {}

std::optional<QString> TokenStore::get(const QString& account) const {
    const std::optional<QByteArray> data = m_secrets.read(service, account);
    if (!data)
        return std::nullopt;
    // Strict: a malformed or truncated sequence makes the item unreadable rather than a token
    // with replacement characters. A leading BOM is kept, so the text round-trips byte for byte.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void TokenStore::set(const QString& account, const std::optional<QString>& value) {
    // Remove first, so there is never more than one item per account.
    m_secrets.remove(service, account);
    if (!value)
        return;
    m_secrets.add(service, account, value->toUtf8());
}
