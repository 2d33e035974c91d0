#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Randomness and hashing for everything secret the server hands out or keeps: tokens, codes and
// passwords. Secrets are stored only as hashes; the random source is the operating system's.

QByteArray randomBytes(int count);

// An opaque bearer or refresh token: 256 random bits, base64url without padding.
QString newOpaqueToken();

// SHA-256 of a token, the form in which tokens are stored and looked up. Tokens carry their full
// entropy, so a plain hash is enough to make a leaked table useless.
QByteArray tokenHash(const QString& token);

// Six decimal digits, uniformly drawn.
QString newNumericCode();

// SHA-256 over salt and code; a code is short-lived, so a salted hash suffices.
QByteArray codeHash(const QByteArray& salt, const QString& code);

// Compares without an early exit, so timing does not tell how much of a secret matched.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// Salted PBKDF2-HMAC-SHA256. The stored form names its own cost, so hashes made with one
// iteration count still verify after the default changes:
//   pbkdf2-sha256$ITERATIONS$SALT$KEY   (salt and key in base64)
class PasswordHasher {
public:
    // OWASP's current figure for PBKDF2-HMAC-SHA256.
    static constexpr int defaultIterations = 600000;

    explicit PasswordHasher(int iterations = defaultIterations) : m_iterations(iterations) {}

    int iterations() const { return m_iterations; }
    QString hash(const QString& password) const;
    // False for a wrong password and for a stored value that is not of the form above.
    bool verify(const QString& password, const QString& stored) const;

private:
    int m_iterations;
};
