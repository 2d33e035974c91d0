// Nothing from outside reaches a header unchecked: a token that is not an RFC 6750 b64token,
// whether it came in a sign-in answer, a refresh answer or an item in the secret store, is
// never sent. From an answer it is an answer the app cannot use; from the store it counts as
// not stored.

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "sessionevents.h"
#include "storetestsupport.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The way by which the bad token gets into the app; the test sets up each one differently and then
// makes the same check for all.
enum class Source { loginAnswer, refreshAnswer, secretStore };

// Building the text through QJsonDocument escapes line breaks and control characters, so the
// answer stays valid JSON and the token reaches the app unchanged.
QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

Q_DECLARE_METATYPE(Source)

class HeaderSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void unusableTokenNeverSent_data() {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("token");

        // Values that would end a header line, start another request, or simply fall outside the
        // token alphabet. The NUL row passes its length, 7, because without it the text would end
        // after "abc".
        const QList<std::pair<const char*, QString>> values{
            {"CR LF header", u"abc\r\nX-Injected: yes"_s},
            {"smuggled request", u"abc\r\n\r\nGET /api/smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_s},
            {"NUL", QString::fromUtf16(u"abc\0def", 7)},
            {"TAB", u"abc\tdef"_s},
            {"space", u"abc def"_s},
            {"empty", QString()},
        };
        const QList<std::pair<const char*, Source>> sources{
            {"login answer", Source::loginAnswer},
            {"refresh answer", Source::refreshAnswer},
            {"secret store", Source::secretStore},
        };
        // Crosses both lists: 3 sources with 6 values give 18 rows, each named after its pair.
        for (const auto& [sourceName, source] : sources) {
            for (const auto& [valueName, value] : values)
                QTest::addRow("%s, %s", sourceName, valueName) << source << value;
        }
    }

    // First brings the token in through the row's source and checks how that step ends. Then it
    // sends one more signed-in request and searches everything the server received.
    void unusableTokenNeverSent() {
        QFETCH(Source, source);
        QFETCH(QString, token);

        FixtureServer server;
        RecordingSecretStore secrets;
        TokenStore tokens(secrets);
        APIClient api(server.baseURL(), tokens);
        AuthStore auth(api);
        // This object is shared by the whole process, so an expiry noted in an earlier row would
        // otherwise still be set.
        SessionEvents::shared().setExpiredAt(std::nullopt);
        // Answers requests for which nothing is queued, so the closing request succeeds whatever
        // the source did before.
        server.setFallback("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::today));

        switch (source) {
        case Source::loginAnswer: {
            const QJsonObject user = QJsonDocument::fromJson(samples::user).object();
            // The refresh token is fine, so only the access token can be the reason for the
            // refusal.
            server.enqueue("POST", u"auth/login"_s,
                           FixtureResponse::json(200, json({{u"accessToken"_s, token},
                                                            {u"refreshToken"_s, u"refresh-ok"_s},
                                                            {u"user"_s, user}})));
            auto login = TaskOutcome<void>::start(auth.login(u"asha@example.com"_s, u"pw"_s));
            QVERIFY(login->waitDone());
            const APIError* error = login->errorAs<APIError>();
            QVERIFY(error);
            QCOMPARE(error->message, u"Unexpected response from server."_s);
            // A refused sign-in leaves the phase where it was and stores nothing, not even the
            // usable refresh token.
            QCOMPARE(auth.phase(), AuthStore::loading);
            QVERIFY(secrets.items().isEmpty());
            break;
        }
        case Source::refreshAnswer: {
            // A usable pair is stored first, because the refresh needs a token to send.
            secrets.addItem(TokenStore::service, TokenStore::accessToken, "access-old");
            secrets.addItem(TokenStore::service, TokenStore::refreshToken, "refresh-old");
            // The 401 makes the client try a refresh, which is then answered with the bad token in
            // both places.
            server.enqueue("GET", u"attendance/today"_s,
                           FixtureResponse::json(401, samples::error(401, u"expired"_s)));
            server.enqueue(
                "POST", u"auth/refresh"_s,
                FixtureResponse::json(200, json({{u"accessToken"_s, token}, {u"refreshToken"_s, token}})));
            auto request = TaskOutcome<void>::start(api.sendWithoutResult(
                u"attendance/today"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer));
            QVERIFY(request->waitDone());
            const APIError* error = request->errorAs<APIError>();
            QVERIFY(error);
            // The caller gets the error about the unreadable refresh answer, not the "expired"
            // message of the 401.
            QCOMPARE(error->message, u"Unexpected response from server."_s);
            // Like any answer the app cannot read: the stored pair stays, the session goes on.
            QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional(u"refresh-old"_s));
            break;
        }
        case Source::secretStore:
            // Written straight into the secret store, past the checks that a token from an answer
            // goes through. The byte array keeps an embedded NUL.
            secrets.addItem(TokenStore::service, TokenStore::accessToken, token.toUtf8());
            secrets.addItem(TokenStore::service, TokenStore::refreshToken, token.toUtf8());
            QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::nullopt);
            QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::nullopt);
            break;
        }

        // Whatever came before, the next signed-in request carries no such value.
        auto next = TaskOutcome<void>::start(api.sendWithoutResult(u"attendance/today"_s, u"GET"_s, {},
                                                                   std::nullopt, APIClient::Auth::bearer));
        QVERIFY(next->waitDone());
        // Leaves time for a second request hidden in the first one to arrive and be recorded.
        QTest::qWait(20);
        // Looks at each recorded request, including those of the sign-in or refresh step, not just
        // the last one.
        for (const FixtureRequest& r : server.requests()) {
            QVERIFY2(r.path != u"/api/smuggled"_s, "a second request was smuggled in");
            QVERIFY(!r.hasHeader("X-Injected"));
            // A missing header reads as empty, which is allowed. Otherwise the whole value must
            // match, so a good token with something appended fails as well.
            const QByteArray bearer = r.header("Authorization").value_or(QByteArray());
            QVERIFY2(bearer.isEmpty() || bearer == "Bearer access-old", bearer.constData());
            // The body must carry the stored token; a refresh sent with the bad one would show
            // here.
            if (r.path == u"/api/auth/refresh"_s)
                QCOMPARE(r.json().object().value(u"refreshToken"_s).toString(), u"refresh-old"_s);
        }
        if (source == Source::secretStore) {
            // Absent, as if nothing were stored: no bearer token and no refresh attempt.
            QVERIFY(!server.requests().last().hasHeader("Authorization"));
            // With a refresh token counted as absent there is nothing to refresh with, so the
            // client must not try.
            QCOMPARE(server.count("POST", u"auth/refresh"_s), 0);
        }
    }
};

QTEST_GUILESS_MAIN(HeaderSafetyTest)
#include "tst_headersafety.moc"
