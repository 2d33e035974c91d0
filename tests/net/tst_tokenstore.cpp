// TokenStore's own rules over an in-memory secret store: delete before add, the empty text
// counts as stored, only valid UTF-8 reads back, and nothing is cached.

#include "tokenaccess.h"
#include "memorysecretstore.h"
#include "tokenstore.h"

#include <QTest>

class TokenStoreTest : public QObject {
    Q_OBJECT

private slots:
    void replaceRemovesFirst();
    void removeMissingIsHarmless();
    void readsTheStoreEveryTime();
    void decoding_data();
    void decoding();
};

void TokenStoreTest::replaceRemovesFirst() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    storeToken(tokens, TokenStore::accessToken, QStringLiteral("one"));
    storeToken(tokens, TokenStore::accessToken, QStringLiteral("two"));
    storeToken(tokens, TokenStore::refreshToken, QString());

    QCOMPARE(secrets.items().size(), 2);
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("two"));
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional<QString>(QString()));
    for (const MemorySecretStore::Item& item : secrets.items())
        QCOMPARE(item.service, QStringLiteral("io.vantrel.app.tokens"));
}

void TokenStoreTest::removeMissingIsHarmless() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    storeToken(tokens, TokenStore::accessToken, QStringLiteral("a"));
    storeToken(tokens, TokenStore::refreshToken, std::nullopt);
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::nullopt);
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("a"));
    QCOMPARE(secrets.items().size(), 1);
}

void TokenStoreTest::readsTheStoreEveryTime() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    storeToken(tokens, TokenStore::accessToken, QStringLiteral("a"));
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("a"));
    // Changed behind the token store's back: it sees the change at once.
    secrets.removeItem(TokenStore::service, TokenStore::accessToken);
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::nullopt);
    secrets.addItem(TokenStore::service, TokenStore::accessToken, "b");
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("b"));
}

void TokenStoreTest::decoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> absent;
    QTest::newRow("ASCII") << QByteArray("abc.def") << std::optional<QString>("abc.def");
    QTest::newRow("empty") << QByteArray("") << std::optional<QString>(QString());
    QTest::newRow("two-byte") << QByteArray("\xc3\xa9") << std::optional<QString>(u"\u00e9"_qs);
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80") << std::optional<QString>(u"\U0001F600"_qs);
    QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfx") << std::optional<QString>(u"\ufeffx"_qs);
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << std::optional<QString>(QString::fromUtf16(u"a\0b", 3));
    QTest::newRow("invalid byte") << QByteArray("\xff") << absent;
    QTest::newRow("bad continuation") << QByteArray("\xc3\x28") << absent;
    QTest::newRow("lone continuation") << QByteArray("ok\x80") << absent;
    QTest::newRow("truncated at the end") << QByteArray("ok\xe2\x82") << absent;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << absent;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << absent;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << absent;
}

void TokenStoreTest::decoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QString>, expected);

    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    secrets.addItem(TokenStore::service, TokenStore::refreshToken, bytes);
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), expected);
    if (expected) {
        // What reads back also writes back byte for byte.
        storeToken(tokens, TokenStore::refreshToken, *expected);
        QCOMPARE(secrets.item(TokenStore::service, TokenStore::refreshToken), std::optional<QByteArray>(bytes));
    }
}

QTEST_GUILESS_MAIN(TokenStoreTest)
#include "tst_tokenstore.moc"
