// The token store on a real Secret Service (run inside scripts/with-keyring, which starts a
// private D-Bus session with an unlocked, throw-away gnome-keyring).

// glib before Qt: gio declares members named `signals`.
#include <libsecret/secret.h>

#include "libsecretstore.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QProcess>
#include <QTest>

namespace {

// Matches every item with these attributes, whichever schema wrote it.
const SecretSchema* anySchema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct Item {
    QByteArray secret;
    QHash<QString, QString> attributes;
};

// Every item of (service, account) as the Secret Service holds it, seen through secret-tool, an
// independent client. It prints the items on standard output and their attributes on standard
// error, so attributes are only told apart when there is one item.
QList<Item> itemsOf(const QString& service, const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"search", "--all", "service", service, "account", account});
    if (!tool.waitForFinished(10000))
        qFatal("secret-tool did not finish");
    QList<Item> items;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        if (line.startsWith('['))
            items.append(Item());
        else if (line.startsWith("secret = ") && !items.isEmpty())
            items.last().secret = line.mid(9);
    }
    QHash<QString, QString> attributes;
    for (const QByteArray& line : tool.readAllStandardError().split('\n')) {
        if (line.startsWith("attribute.")) {
            const qsizetype eq = line.indexOf(" = ");
            attributes.insert(QString::fromUtf8(line.mid(10, eq - 10)), QString::fromUtf8(line.mid(eq + 3)));
        }
    }
    for (Item& item : items)
        item.attributes = attributes;
    return items;
}

// Writes raw bytes the way another client could, bypassing TokenStore.
void storeRaw(const QString& account, const QByteArray& bytes) {
    const QByteArray a = account.toUtf8();
    const QByteArray s = TokenStore::service.toUtf8();
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(anySchema(), SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
                                      "service", s.constData(), "account", a.constData(), nullptr);
    secret_value_unref(value);
    if (error) {
        qWarning("store failed: %s", error->message);
        g_error_free(error);
    }
}

// Adds an item even when one with the same attributes exists, as a careless client could.
void addDuplicate(const QString& account, const QByteArray& bytes) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    SecretCollection* collection =
        service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error)
                : nullptr;
    if (service)
        g_object_unref(service);
    if (!collection) {
        qWarning("no default collection: %s", error ? error->message : "?");
        if (error)
            g_error_free(error);
        return;
    }
    const QByteArray a = account.toUtf8();
    const QByteArray s = TokenStore::service.toUtf8();
    GHashTable* attributes = secret_attributes_build(anySchema(), "service", s.constData(), "account", a.constData(), nullptr);
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    SecretItem* item = secret_item_create_sync(collection, anySchema(), attributes, "duplicate", value,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    if (error) {
        qWarning("create failed: %s", error->message);
        g_error_free(error);
    }
    if (item)
        g_object_unref(item);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
}

} // namespace

class SecretStoreTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void freshStoreIsAbsent();
    void setThenGet_data();
    void setThenGet();
    void replaceKeepsOneItem();
    void itemCarriesOnlyServiceAndAccount();
    void removeAndRemoveMissing();
    void accountsAreSeparate();
    void rawBytes_data();
    void rawBytes();

private:
    LibsecretStore m_secrets;
    TokenStore m_tokens{m_secrets};
};

void SecretStoreTest::initTestCase() {
    // Without a Secret Service every read is absent and most checks would pass for the wrong reason.
    const QString probe = QStringLiteral("probe");
    settled(m_secrets.remove(TokenStore::service, probe));
    settled(m_secrets.add(TokenStore::service, probe, "ok"));
    const bool reachable = settled(m_secrets.read(TokenStore::service, probe)) == QByteArray("ok");
    settled(m_secrets.remove(TokenStore::service, probe));
    QVERIFY2(reachable, "no unlocked Secret Service: run this test inside scripts/with-keyring");
}

void SecretStoreTest::init() {
    storeToken(m_tokens, TokenStore::accessToken, std::nullopt);
    storeToken(m_tokens, TokenStore::refreshToken, std::nullopt);
}

void SecretStoreTest::freshStoreIsAbsent() {
    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), std::nullopt);
    QCOMPARE(storedToken(m_tokens, TokenStore::refreshToken), std::nullopt);
    QVERIFY(itemsOf(TokenStore::service, TokenStore::accessToken).isEmpty());
}

void SecretStoreTest::setThenGet_data() {
    QTest::addColumn<QString>("token");

    QTest::newRow("jwt") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJl";
    QTest::newRow("empty text") << "";
    QTest::newRow("non-ASCII") << "tök€n-😀";
    QTest::newRow("long") << QString(4096, u'x');
}

void SecretStoreTest::setThenGet() {
    QFETCH(QString, token);

    storeToken(m_tokens, TokenStore::accessToken, token);
    // The empty text is a stored token, not an absent one.
    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), std::optional<QString>(token));
    const QList<Item> items = itemsOf(TokenStore::service, TokenStore::accessToken);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, token.toUtf8()); // plain UTF-8, no framing
}

void SecretStoreTest::replaceKeepsOneItem() {
    storeToken(m_tokens, TokenStore::accessToken, QStringLiteral("first"));
    storeToken(m_tokens, TokenStore::accessToken, QStringLiteral("second"));
    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), std::optional<QString>("second"));
    const QList<Item> items = itemsOf(TokenStore::service, TokenStore::accessToken);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, QByteArray("second"));

    // Even over duplicates another client left behind.
    addDuplicate(TokenStore::accessToken, "stray");
    QCOMPARE(itemsOf(TokenStore::service, TokenStore::accessToken).size(), 2);
    storeToken(m_tokens, TokenStore::accessToken, QStringLiteral("third"));
    QCOMPARE(itemsOf(TokenStore::service, TokenStore::accessToken).size(), 1);
    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), std::optional<QString>("third"));
}

void SecretStoreTest::itemCarriesOnlyServiceAndAccount() {
    storeToken(m_tokens, TokenStore::refreshToken, QStringLiteral("r"));
    const QList<Item> items = itemsOf(TokenStore::service, TokenStore::refreshToken);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().attributes, (QHash<QString, QString>{{"service", "io.vantrel.app.tokens"}, {"account", "refreshToken"}}));
}

void SecretStoreTest::removeAndRemoveMissing() {
    storeToken(m_tokens, TokenStore::refreshToken, QStringLiteral("r"));
    storeToken(m_tokens, TokenStore::refreshToken, std::nullopt);
    QCOMPARE(storedToken(m_tokens, TokenStore::refreshToken), std::nullopt);
    QVERIFY(itemsOf(TokenStore::service, TokenStore::refreshToken).isEmpty());

    // Removing what is not there is fine and changes nothing else.
    storeToken(m_tokens, TokenStore::accessToken, QStringLiteral("a"));
    storeToken(m_tokens, TokenStore::refreshToken, std::nullopt);
    QCOMPARE(storedToken(m_tokens, TokenStore::refreshToken), std::nullopt);
    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), std::optional<QString>("a"));
}

void SecretStoreTest::accountsAreSeparate() {
    storeToken(m_tokens, TokenStore::accessToken, QStringLiteral("a"));
    storeToken(m_tokens, TokenStore::refreshToken, QStringLiteral("r"));
    settled(m_secrets.add(QStringLiteral("some.other.service"), TokenStore::accessToken, "elsewhere"));

    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), std::optional<QString>("a"));
    QCOMPARE(storedToken(m_tokens, TokenStore::refreshToken), std::optional<QString>("r"));
    storeToken(m_tokens, TokenStore::accessToken, std::nullopt);
    QCOMPARE(storedToken(m_tokens, TokenStore::refreshToken), std::optional<QString>("r"));
    QCOMPARE(settled(m_secrets.read(QStringLiteral("some.other.service"), TokenStore::accessToken)),
             std::optional<QByteArray>("elsewhere"));
    settled(m_secrets.remove(QStringLiteral("some.other.service"), TokenStore::accessToken));
}

void SecretStoreTest::rawBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("a bearer token") << QByteArray("tok-en.1~+/=")
                                    << std::optional<QString>(u"tok-en.1~+/="_qs);
    // Items any other process may have written: only a bearer token is ever handed out.
    QTest::newRow("valid UTF-8, not a bearer token")
        << QByteArray("t\xc3\xb6ken") << std::optional<QString>();
    QTest::newRow("header injection (CR)") << QByteArray("abc\rX-Injected: yes") << std::optional<QString>();
    QTest::newRow("NUL") << QByteArray("abc\0def", 7) << std::optional<QString>();
    QTest::newRow("lone continuation byte") << QByteArray("tok\x80") << std::optional<QString>();
    QTest::newRow("invalid byte") << QByteArray("\xff\xfe") << std::optional<QString>();
    QTest::newRow("truncated sequence") << QByteArray("tok\xe2\x82") << std::optional<QString>();
}

void SecretStoreTest::rawBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QString>, expected);

    storeRaw(TokenStore::accessToken, bytes);
    QCOMPARE(itemsOf(TokenStore::service, TokenStore::accessToken).first().secret, bytes);
    QCOMPARE(storedToken(m_tokens, TokenStore::accessToken), expected);
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
