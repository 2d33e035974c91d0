/*
 * Runs a LoginForm on top of a real AuthStore and APIClient, with a FixtureServer giving the
 * answers. init() builds this chain anew for each test row and cleanup() takes it down from the
 * form back to the server. A test queues its answers before it submits, because the request takes
 * whatever is queued when it arrives; then it lets the event loop run until loading() or the
 * store's phase changes. The checks cover the form's state, the store's phase and the requests the
 * server recorded.
 */
#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "loginform.h"
#include "memorysecretstore.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The two raw strings join into a single JSON object; the break falls between two fields of the
// user.
const QByteArray loginAnswer =
    R"({"accessToken":"access-1","refreshToken":"refresh-1","user":{"id":"u-1","fullName":"Asha Rao",)"
    R"("email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"}})";

// Builds the body of an error answer. The code goes under the key "error", which is left out
// altogether when the code is empty, so the "no code" row exercises a body without that key.
QByteArray refusal(int status, const QString& message, const QString& code = {}) {
    QJsonObject o{{QStringLiteral("statusCode"), status}, {QStringLiteral("message"), message}};
    if (!code.isEmpty())
        o.insert(QStringLiteral("error"), code);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestLoginForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enablingRule_data();
    void enablingRule();
    void trimming_data();
    void trimming();
    void signInSendsTrimmedEmailAndExactPassword();
    void refusalShowsServerMessage_data();
    void refusalShowsServerMessage();
    void transportFailureShowsItsDescription();
    void nextAttemptClearsErrorAndLinkWhileRunning();
    void noSecondRequestWhileLoading();
    void formGoneWhileSigningIn();

private:
    // Declared in the order of dependence: each object is built from an earlier one. Implicit
    // destruction runs backwards, so it too would start at the form and end at the server.
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<MemorySecretStore> secrets;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<LoginForm> form;
};

void TestLoginForm::init() {
    server = std::make_unique<FixtureServer>();
    // The client takes its base URL from this server, so setup stops here if it is not listening.
    QVERIFY(server->isListening());
    secrets = std::make_unique<MemorySecretStore>();
    tokens = std::make_unique<TokenStore>(*secrets);
    api = std::make_unique<APIClient>(server->baseURL(), *tokens);
    auth = std::make_unique<AuthStore>(*api);
    form = std::make_unique<LoginForm>();
    form->setAuth(auth.get());
}

// The reverse of init(): whatever uses an object goes before the object itself. In
// formGoneWhileSigningIn the form is already gone, and resetting an empty pointer does nothing.
void TestLoginForm::cleanup() {
    form.reset();
    auth.reset();
    api.reset();
    tokens.reset();
    secrets.reset();
    server.reset();
}

void TestLoginForm::enablingRule_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both empty") << "" << "" << false;
    QTest::newRow("no password") << "a@b.co" << "" << false;
    QTest::newRow("no email") << "" << "secret" << false;
    QTest::newRow("both") << "a@b.co" << "secret" << true;
    QTest::newRow("email of spaces counts") << "   " << "secret" << true;
}

void TestLoginForm::enablingRule() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    QSignalSpy changed(form.get(), &LoginForm::canSubmitChanged);
    form->setEmail(email);
    form->setPassword(password);
    QCOMPARE(form->canSubmit(), enabled);
    // The signal comes only when the value flips. In the "both" row the e-mail alone leaves the
    // form disabled and the password then enables it, which makes one signal; rows that end
    // disabled were never enabled on the way.
    QCOMPARE(changed.count(), enabled ? 1 : 0);
    form->submit();
    // submit() checks the rule itself: on a disabled form it starts nothing.
    QCOMPARE(form->loading(), enabled);
    // No answer is queued here, so the outcome is left open. The wait lets a started request end
    // before cleanup() removes the objects it uses.
    QTRY_VERIFY(!form->loading());
}

void TestLoginForm::trimming_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("spaces") << "  asha@example.com  " << "asha@example.com";
    QTest::newRow("tabs") << "\tasha@example.com\t" << "asha@example.com";
    // Trimming covers Unicode spaces, not just the ASCII blank and tab.
    QTest::newRow("no-break and em spaces") << QString::fromUtf8("\u00A0asha@example.com\u2003")
                                            << "asha@example.com";
    // Line breaks are kept, and so is the line separator in the next row. QString::trimmed() would
    // strip both, so it cannot stand in for trimmedEmail().
    QTest::newRow("line breaks stay") << "\nasha@example.com\r\n" << "\nasha@example.com\r\n";
    QTest::newRow("line separator stays") << QString::fromUtf8("asha@example.com\u2028")
                                          << QString::fromUtf8("asha@example.com\u2028");
    QTest::newRow("space inside stays") << " a sha@example.com " << "a sha@example.com";
    QTest::newRow("spaces only") << "   " << "";
}

void TestLoginForm::trimming() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(LoginForm::trimmedEmail(typed), sent);
}

void TestLoginForm::signInSendsTrimmedEmailAndExactPassword() {
    server->enqueue("POST", "auth/login", FixtureResponse::json(200, loginAnswer));
    form->setEmail(QStringLiteral(" asha@example.com\t"));
    form->setPassword(QStringLiteral(" pass word "));
    form->submit();
    QVERIFY(form->loading());
    // The store's phase and the form's loading flag are awaited one after the other, so the test
    // does not depend on both changing in the same turn of the event loop.
    QTRY_COMPARE(auth->phase(), AuthStore::signedIn);
    QTRY_VERIFY(!form->loading());
    QVERIFY(!form->hasError());
    QVERIFY(!form->needsVerification());
    const auto requests = server->requests("POST", "auth/login");
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.first().json().object();
    QCOMPARE(body.value("email").toString(), QStringLiteral("asha@example.com"));
    // Unlike the e-mail, the password is sent with its outer spaces, since they may be part of it.
    QCOMPARE(body.value("password").toString(), QStringLiteral(" pass word "));
    // The fields keep what was typed.
    QCOMPARE(form->email(), QStringLiteral(" asha@example.com\t"));
}

void TestLoginForm::refusalShowsServerMessage_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("link");
    QTest::newRow("unverified e-mail") << 403 << "EMAIL_NOT_VERIFIED" << true;
    QTest::newRow("wrong password") << 401 << "INVALID_CREDENTIALS" << false;
    QTest::newRow("no code") << 400 << "" << false;
    // Same status as the first row but no link: the code decides, not the 403, and it is compared
    // with its case.
    QTest::newRow("code in other case") << 403 << "email_not_verified" << false;
}

void TestLoginForm::refusalShowsServerMessage() {
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(bool, link);
    // The status is part of the text, so each row's message shows which answer the form took it
    // from.
    const QString message = QStringLiteral("The server says no (%1)").arg(status);
    server->enqueue("POST", "auth/login", FixtureResponse::json(status, refusal(status, message, code)));
    form->setEmail(QStringLiteral("asha@example.com"));
    form->setPassword(QStringLiteral("wrong"));
    form->submit();
    QTRY_VERIFY(!form->loading());
    QVERIFY(form->hasError());
    QCOMPARE(form->error(), message);
    QCOMPARE(form->needsVerification(), link);
    // This is a phase of the store, not the form's loading(), which is false by now. A refused
    // sign-in must not move the store to another phase.
    QCOMPARE(auth->phase(), AuthStore::loading);
    QCOMPARE(form->email(), QStringLiteral("asha@example.com"));
    QCOMPARE(form->password(), QStringLiteral("wrong"));
}

void TestLoginForm::transportFailureShowsItsDescription() {
    FixtureResponse drop;
    // No HTTP answer arrives, so there is no server message to show. The wording comes from the
    // network layer, and the test asks only that there is some.
    drop.dropConnection = true;
    server->enqueue("POST", "auth/login", drop);
    form->setEmail(QStringLiteral("asha@example.com"));
    form->setPassword(QStringLiteral("secret"));
    form->submit();
    QTRY_VERIFY(!form->loading());
    QVERIFY(form->hasError());
    QVERIFY(!form->error().isEmpty());
    QVERIFY(!form->needsVerification());
}

void TestLoginForm::nextAttemptClearsErrorAndLinkWhileRunning() {
    server->enqueue("POST", "auth/login",
                    FixtureResponse::json(403, refusal(403, QStringLiteral("Verify first"), "EMAIL_NOT_VERIFIED")));
    // The delay keeps the second attempt running while the cleared state is checked. This refusal
    // carries no code, so it must not bring the link back.
    server->enqueue("POST", "auth/login",
                    FixtureResponse::json(401, refusal(401, QStringLiteral("Wrong password"))).after(300ms));
    form->setEmail(QStringLiteral("asha@example.com"));
    form->setPassword(QStringLiteral("secret"));
    form->submit();
    QTRY_VERIFY(form->needsVerification());
    // The link may appear before the attempt has fully ended, and a submit() during loading would
    // be ignored.
    QTRY_VERIFY(!form->loading());

    form->submit();
    QVERIFY(form->loading());
    // Error and link both go as soon as the attempt starts, so nothing from the first refusal is
    // shown beside the running request.
    QVERIFY(!form->hasError());
    QVERIFY(!form->needsVerification());
    QTRY_VERIFY(!form->loading());
    QCOMPARE(form->error(), QStringLiteral("Wrong password"));
    QVERIFY(!form->needsVerification());
}

void TestLoginForm::noSecondRequestWhileLoading() {
    server->enqueue("POST", "auth/login", FixtureResponse::json(200, loginAnswer).after(200ms));
    form->setEmail(QStringLiteral("asha@example.com"));
    form->setPassword(QStringLiteral("secret"));
    form->submit();
    // Called before the event loop has run again, so the guard only works if the first submit()
    // turned loading on before returning.
    form->submit();
    QTRY_COMPARE(auth->phase(), AuthStore::signedIn);
    QTRY_VERIFY(!form->loading());
    // Read after the sign-in has ended, when a second request would have had 200 ms to arrive.
    QCOMPARE(server->count("POST", "auth/login"), 1);
}

void TestLoginForm::formGoneWhileSigningIn() {
    server->enqueue("POST", "auth/login", FixtureResponse::json(200, loginAnswer).after(100ms));
    form->setEmail(QStringLiteral("asha@example.com"));
    form->setPassword(QStringLiteral("secret"));
    form->submit();
    // Ends the form with its request still open. The store, client and server live on, so the
    // answer has somewhere to go, and whatever continues after it must not touch the form.
    form.reset();
    // The sign-in still completes for the store; the form's end does nothing.
    QTRY_COMPARE(auth->phase(), AuthStore::signedIn);
}

QTEST_GUILESS_MAIN(TestLoginForm)
#include "tst_loginform.moc"
