// TokenStore's own rules over an in-memory secret store: delete before add, only a valid
// UTF-8 bearer token reads back, the access token is kept in memory for its session, and an
// ended session generation neither reads nor writes.

#include "memorysecretstore.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Every write waits a little before it lands, as a real Secret Service's round trip does.
class SlowSecretStore : public MemorySecretStore {
public:
    QCoro::Task<bool> add(QString service, QString account, QByteArray data) override {
        co_await QCoro::sleepFor(30ms);
        addItem(service, account, data);
        co_return true;
    }
};

// Every read waits a little before it answers, and says when it began and when it ended.
class SlowReadingSecretStore : public MemorySecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override {
        log.append(QStringLiteral("begin ") + account);
        co_await QCoro::sleepFor(30ms);
        log.append(QStringLiteral("end ") + account);
        co_return item(service, account);
    }
    QStringList log;
};

// Refuses every write, as a locked keyring whose unlock prompt fails does.
class RefusingSecretStore : public MemorySecretStore {
public:
    QCoro::Task<bool> add(QString, QString, QByteArray) override { co_return false; }
};

} // namespace

class TokenStoreTest : public QObject {
    Q_OBJECT

private slots:
    void replaceRemovesFirst();
    void removeMissingIsHarmless();
    void readsTheStoreEveryTime();
    void accessTokenKeptForTheSession();
    void endedGenerationReadsAndWritesNothing();
    void signOutLandsAfterAWriteUnderWay();
    void sessionNotKeptWhenTheStoreRefuses();
    void pairIsReadAtOnce_data();
    void pairIsReadAtOnce();
    void pairOfAnEndedGenerationIsAbsent();
    void decoding_data();
    void decoding();
};

void TokenStoreTest::replaceRemovesFirst() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    storeToken(tokens, TokenStore::accessToken, QStringLiteral("one"));
    storeToken(tokens, TokenStore::accessToken, QStringLiteral("two"));
    storeToken(tokens, TokenStore::refreshToken, QStringLiteral("r"));

    QCOMPARE(secrets.items().size(), 2);
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("two"));
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional<QString>("r"));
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
    storeToken(tokens, TokenStore::refreshToken, QStringLiteral("a"));
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional<QString>("a"));
    // The refresh token is read afresh: a change behind the token store's back shows at once.
    secrets.removeItem(TokenStore::service, TokenStore::refreshToken);
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::nullopt);
    secrets.addItem(TokenStore::service, TokenStore::refreshToken, "b");
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional<QString>("b"));
}

void TokenStoreTest::accessTokenKeptForTheSession() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    // The first read goes to the store, as at start.
    secrets.addItem(TokenStore::service, TokenStore::accessToken, "a");
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("a"));
    // Then the session uses its copy: no round trip per request.
    secrets.removeItem(TokenStore::service, TokenStore::accessToken);
    secrets.addItem(TokenStore::service, TokenStore::accessToken, "b");
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("a"));

    // A refused refresh forgets it, and so does a sign-out.
    settled(tokens.discardTokens(tokens.generation()));
    QVERIFY(secrets.items().isEmpty());
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::nullopt);
    QVERIFY(settled(tokens.beginSession(QStringLiteral("c"), QStringLiteral("r"))));
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("c"));
    settled(tokens.endSession());
    QVERIFY(secrets.items().isEmpty());
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::nullopt);
}

void TokenStoreTest::endedGenerationReadsAndWritesNothing() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    QVERIFY(settled(tokens.beginSession(QStringLiteral("first-access"), QStringLiteral("first-refresh"))));
    const TokenStore::Generation first = tokens.generation();
    settled(tokens.endSession());
    QVERIFY(!tokens.isCurrent(first));
    QVERIFY(settled(tokens.beginSession(QStringLiteral("second-access"), QStringLiteral("second-refresh"))));
    const TokenStore::Generation second = tokens.generation();
    QVERIFY(second != first);

    // The first session's refresh comes back late: it sees nothing and changes nothing.
    QCOMPARE(settled(tokens.get(TokenStore::accessToken, first)), std::nullopt);
    QCOMPARE(settled(tokens.get(TokenStore::refreshToken, first)), std::nullopt);
    QVERIFY(
        !settled(tokens.replaceTokens(first, QStringLiteral("late-access"), QStringLiteral("late-refresh"))));
    settled(tokens.discardTokens(first));
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>("second-access"));
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional<QString>("second-refresh"));
    QCOMPARE(secrets.items().size(), 2);
}

void TokenStoreTest::signOutLandsAfterAWriteUnderWay() {
    SlowSecretStore secrets;
    TokenStore tokens(secrets);
    // A refresh's pair is being written when the user signs out.
    auto writing = TaskOutcome<bool>::start(
        tokens.replaceTokens(tokens.generation(), QStringLiteral("access"), QStringLiteral("refresh")));
    QVERIFY(!writing->done());
    auto signingOut = TaskOutcome<void>::start(tokens.endSession());
    QVERIFY(writing->waitDone());
    QVERIFY(signingOut->waitDone());
    QCOMPARE(*writing->value(), false);
    // Whatever the write had stored is gone again, and it stored no more after the sign-out.
    QVERIFY(secrets.items().isEmpty());
}

void TokenStoreTest::sessionNotKeptWhenTheStoreRefuses() {
    RefusingSecretStore secrets;
    TokenStore tokens(secrets);
    QVERIFY(!settled(tokens.beginSession(QStringLiteral("access"), QStringLiteral("refresh"))));
    QVERIFY(secrets.items().isEmpty());
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::nullopt);
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::nullopt);
}

void TokenStoreTest::pairIsReadAtOnce_data() {
    QTest::addColumn<std::optional<QByteArray>>("access");
    QTest::addColumn<std::optional<QByteArray>>("refresh");
    QTest::addColumn<std::optional<QString>>("accessRead");
    QTest::addColumn<std::optional<QString>>("refreshRead");
    const std::optional<QByteArray> none;
    const std::optional<QString> absent;
    QTest::newRow("both") << std::optional<QByteArray>("a") << std::optional<QByteArray>("r")
                          << std::optional<QString>("a") << std::optional<QString>("r");
    QTest::newRow("none") << none << none << absent << absent;
    QTest::newRow("refresh only") << none << std::optional<QByteArray>("r") << absent
                                  << std::optional<QString>("r");
    // The same rules as a single read: what may not go into a header counts as absent.
    QTest::newRow("not a bearer token")
        << std::optional<QByteArray>("a b") << std::optional<QByteArray>("r\n") << absent << absent;
}

void TokenStoreTest::pairIsReadAtOnce() {
    QFETCH(std::optional<QByteArray>, access);
    QFETCH(std::optional<QByteArray>, refresh);
    QFETCH(std::optional<QString>, accessRead);
    QFETCH(std::optional<QString>, refreshRead);
    SlowReadingSecretStore secrets;
    if (access)
        secrets.addItem(TokenStore::service, TokenStore::accessToken, *access);
    if (refresh)
        secrets.addItem(TokenStore::service, TokenStore::refreshToken, *refresh);
    TokenStore tokens(secrets);
    const TokenStore::StoredPair pair = settled(tokens.getPair(tokens.generation()));
    QCOMPARE(pair.access, accessRead);
    QCOMPARE(pair.refresh, refreshRead);
    QCOMPARE(pair.any(), accessRead || refreshRead);
    // The second read began before the first had its answer.
    QCOMPARE(secrets.log.mid(0, 2),
             (QStringList{QStringLiteral("begin accessToken"), QStringLiteral("begin refreshToken")}));
    // A token read in the pair is the session's copy, as after get().
    secrets.removeItem(TokenStore::service, TokenStore::accessToken);
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), accessRead);
}

void TokenStoreTest::pairOfAnEndedGenerationIsAbsent() {
    SlowReadingSecretStore secrets;
    secrets.addItem(TokenStore::service, TokenStore::accessToken, "a");
    secrets.addItem(TokenStore::service, TokenStore::refreshToken, "r");
    TokenStore tokens(secrets);
    const TokenStore::Generation first = tokens.generation();
    // A sign-out while the reads are out: their answers belong to no session.
    auto reading = TaskOutcome<TokenStore::StoredPair>::start(tokens.getPair(first));
    QVERIFY(!reading->done());
    auto signingOut = TaskOutcome<void>::start(tokens.endSession());
    QVERIFY(reading->waitDone());
    QVERIFY(!reading->value()->any());
    QVERIFY(signingOut->waitDone());
    QVERIFY(!settled(tokens.getPair(first)).any());
}

void TokenStoreTest::decoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> absent;
    QTest::newRow("ASCII") << QByteArray("abc.def") << std::optional<QString>("abc.def");
    QTest::newRow("every b64token character")
        << QByteArray("azAZ09-._~+/==") << std::optional<QString>("azAZ09-._~+/==");
    // Only a value that may go into a header reads back; anything else is as if not stored.
    QTest::newRow("empty") << QByteArray("") << absent;
    QTest::newRow("CR LF header injection") << QByteArray("abc\r\nX-Injected: yes") << absent;
    QTest::newRow("request smuggling") << QByteArray("abc\r\n\r\nGET /admin HTTP/1.1") << absent;
    QTest::newRow("TAB") << QByteArray("abc\tdef") << absent;
    QTest::newRow("space") << QByteArray("abc def") << absent;
    QTest::newRow("\"=\" inside") << QByteArray("ab=c") << absent;
    QTest::newRow("only \"=\"") << QByteArray("==") << absent;
    QTest::newRow("two-byte") << QByteArray("\xc3\xa9") << absent;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbfx") << absent;
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << absent;
    QTest::newRow("invalid byte") << QByteArray("\xff") << absent;
    QTest::newRow("lone continuation") << QByteArray("ok\x80") << absent;
    QTest::newRow("truncated at the end") << QByteArray("ok\xe2\x82") << absent;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << absent;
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
        QCOMPARE(secrets.item(TokenStore::service, TokenStore::refreshToken),
                 std::optional<QByteArray>(bytes));
    }
}

QTEST_GUILESS_MAIN(TokenStoreTest)
#include "tst_tokenstore.moc"
