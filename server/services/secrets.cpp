/*
 * Makes random tokens and codes, hashes them for storage, and hashes and checks passwords. Tokens
 * and salts both come from randomBytes. PasswordHasher::hash writes the cost and salt beside the
 * derived key, and verify reads them back, derives a key from the offered password in the same way
 * and compares the two.
 */
#include "secrets.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <openssl/evp.h>

namespace {
constexpr int saltBytes = 16;
// Also the length verify demands of a stored key, so changing it would make existing password
// hashes fail.
constexpr int keyBytes = 32;
// Refuse absurd costs read back from a database: a tampered row must not stall the server.
constexpr int maxIterations = 10'000'000;

// OpenSSL's PBKDF2 gives the same bytes as QPasswordDigestor's at the same cost, in well under half
// the time, so stored hashes read the same either way.
QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray secret = password.toUtf8();
    QByteArray key(keyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), keyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}
} // namespace

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    auto* generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator->bounded(256));
    return bytes;
}

// The 32 bytes encode to 43 characters once the single padding sign is dropped.
QString newOpaqueToken() {
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray tokenHash(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// Padding keeps the length at six: a draw of 42 gives "000042".
QString newNumericCode() {
    const quint32 n = QRandomGenerator::system()->bounded(1'000'000u);
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

QByteArray codeHash(const QByteArray& salt, const QString& code) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(code.toUtf8());
    return hash.result();
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    // Differing bits gather in diff across the whole length, so it ends at 0 only if every byte
    // matched.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString PasswordHasher::hash(const QString& password) const {
    const QByteArray salt = randomBytes(saltBytes);
    const QByteArray key = pbkdf2(password, salt, m_iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(m_iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool PasswordHasher::verify(const QString& password, const QString& stored) const {
    // The base64 alphabet has no $, so a well-formed value splits into exactly four parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The cost used is the stored one, not m_iterations. A default raised above maxIterations
    // would need that cap raised too, or new hashes would be refused here.
    if (!ok || iterations < 1 || iterations > maxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != keyBytes)
        return false;
    const QByteArray key = pbkdf2(password, salt, iterations);
    // The size check turns a failed derivation, which comes back empty, into a refusal.
    return key.size() == keyBytes && constantTimeEquals(key, expected);
}
