// TokenStore's own rules over an in-memory secret store: delete before add, the empty text
// counts as stored, only valid UTF-8 reads back, and nothing is cached.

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
    tokens.set(TokenStore::accessToken, QStringLiteral("one"));
    tokens.set(TokenStore::accessToken, QStringLiteral("two"));
    tokens.set(TokenStore::refreshToken, QString());

    QCOMPARE(secrets.items().size(), 2);
    QCOMPARE(tokens.get(TokenStore::accessToken), std::optional<QString>("two"));
    QCOMPARE(tokens.get(TokenStore::refreshToken), std::optional<QString>(QString()));
    for (const MemorySecretStore::Item& item : secrets.items())
        QCOMPARE(item.service, QStringLiteral("io.vantrel.app.tokens"));
}

void TokenStoreTest::removeMissingIsHarmless() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    tokens.set(TokenStore::accessToken, QStringLiteral("a"));
    tokens.set(TokenStore::refreshToken, std::nullopt);
    QCOMPARE(tokens.get(TokenStore::refreshToken), std::nullopt);
    QCOMPARE(tokens.get(TokenStore::accessToken), std::optional<QString>("a"));
    QCOMPARE(secrets.items().size(), 1);
}

void TokenStoreTest::readsTheStoreEveryTime() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    tokens.set(TokenStore::accessToken, QStringLiteral("a"));
    QCOMPARE(tokens.get(TokenStore::accessToken), std::optional<QString>("a"));
    // Changed behind the token store's back: it sees the change at once.
    secrets.remove(TokenStore::service, TokenStore::accessToken);
    QCOMPARE(tokens.get(TokenStore::accessToken), std::nullopt);
    secrets.add(TokenStore::service, TokenStore::accessToken, "b");
    QCOMPARE(tokens.get(TokenStore::accessToken), std::optional<QString>("b"));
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
    secrets.add(TokenStore::service, TokenStore::refreshToken, bytes);
    QCOMPARE(tokens.get(TokenStore::refreshToken), expected);
    if (expected) {
        // What reads back also writes back byte for byte.
        tokens.set(TokenStore::refreshToken, *expected);
        QCOMPARE(secrets.read(TokenStore::service, TokenStore::refreshToken), std::optional<QByteArray>(bytes));
    }
}

QTEST_GUILESS_MAIN(TokenStoreTest)
#include "tst_tokenstore.moc"
