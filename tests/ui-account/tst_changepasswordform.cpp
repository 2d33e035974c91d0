/*
 * Drives a ChangePasswordForm against the fixture's server and compares what the form shows with
 * the request that arrived. Each test scripts the server's answers first, then starts the request,
 * either with submit() as a button would or by awaiting changePassword() through TaskOutcome. The
 * checks then read the form's loading, done and error state and the requests the server recorded.
 * The tokens stored in init() supply the Authorization header, and a refused one leads to a
 * refresh and a repeated request.
 */
#include "accountformfixture.h"
#include "changepasswordform.h"
#include "tokenaccess.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The `answer` column stores its values through Qt's meta-type system, and QFETCH reads them back
// by the same type.
Q_DECLARE_METATYPE(FixtureResponse)

// The change-password form: its own authorised request through the client, the three outcomes,
// and a request that outlives the sheet.
class ChangePasswordFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountFormFixture> f;

    // The leading space in the current password and the trailing one in the new password make any
    // trimming visible: submit() expects both to arrive unchanged. The form holds a plain pointer
    // to the fixture's client, so it must be gone before cleanup() takes the fixture down.
    std::unique_ptr<ChangePasswordForm> makeForm() {
        auto form = std::make_unique<ChangePasswordForm>();
        form->setApi(&f->api);
        form->setCurrent(u" Old-pass1"_s);
        form->setNewPassword(u"new-pass2 "_s);
        return form;
    }

private slots:
    // Runs before each test and each data row, so queued answers and request counts never carry
    // over from one to the next.
    void init() {
        f = std::make_unique<AccountFormFixture>();
        // "access-1" is the value expected in the first Authorization header; the refresh token is
        // there for the test in which the server refuses that access token.
        storeToken(f->tokens, TokenStore::accessToken, u"access-1"_s);
        storeToken(f->tokens, TokenStore::refreshToken, u"refresh-1"_s);
    }
    void cleanup() {
        // One test installs the fixture's own client as the shared one. That pointer has to be
        // withdrawn before the fixture goes, or it would dangle into the next test. Doing it here
        // covers a test that stopped at a failed check too.
        APIClient::installShared(nullptr);
        AccountFormFixture::tearDown(f);
    }

    void enablingRule_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("only current") << "old"
                                      << "" << false;
        QTest::newRow("only new") << ""
                                  << "new" << false;
        QTest::newRow("both") << "old"
                              << "new" << true;
        // The rule is "not empty", without trimming: a single space in each field is enough.
        QTest::newRow("spaces count") << " "
                                      << " " << true;
        QTest::newRow("same password: the server decides") << "same"
                                                           << "same" << true;
    }
    void enablingRule() {
        QFETCH(QString, current);
        QFETCH(QString, newPassword);
        QFETCH(bool, enabled);
        ChangePasswordForm form;
        form.setCurrent(current);
        form.setNewPassword(newPassword);
        QCOMPARE(form.canSubmit(), enabled);
    }

    void submit_data() {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("shown"); // "" for success, "transport" for the platform's description
        QTest::newRow("success") << FixtureResponse::json(200,
                                                          QByteArray(R"({"message":"Password changed"})"))
                                 << QString();
        // A 204 has no JSON to parse, and the form must still count it as success.
        QTest::newRow("success without body") << FixtureResponse{204, {}, {}, {}, false, {}} << QString();
        QTest::newRow("wrong current password")
            << AccountFormFixture::refusal(400, u"Current password is incorrect"_s)
            << u"Current password is incorrect"_s;
        // Same status as the row above but another text: the form shows the server's message as it
        // came.
        QTest::newRow("rejected new password")
            << AccountFormFixture::refusal(400, u"Password must contain an upper-case letter"_s)
            << u"Password must contain an upper-case letter"_s;
        // The description of an unreachable server differs between platforms, so the row holds a
        // marker that submit() replaces with the fixture's text.
        QTest::newRow("transport") << AccountFormFixture::unreachable() << u"transport"_s;
    }
    // `shown` decides the whole expectation. Empty means done, one doneChanged and no error; for
    // "Current password is incorrect" it means not done, no doneChanged and exactly that error
    // text.
    void submit() {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, shown);
        f->answer("POST", u"auth/change-password"_s, answer.after(50ms));

        if (shown == u"transport")
            shown = f->transportDescription();
        auto form = makeForm();
        QSignalSpy done(form.get(), &ChangePasswordForm::doneChanged);
        form->submit();
        // Checked before the event loop runs again, so submit() itself must raise the flag;
        // waiting for the answer would leave the button open to a second tap.
        QVERIFY(form->loading());
        QTRY_VERIFY(!form->loading());

        QCOMPARE(form->done(), shown.isEmpty());
        QCOMPARE(done.count(), shown.isEmpty() ? 1 : 0);
        QCOMPARE(form->error(), shown);
        QCOMPARE(form->hasError(), !shown.isEmpty());
        // The typed password stays in the field after success and failure alike.
        QCOMPARE(form->current(), u" Old-pass1"_s);

        if (answer.dropConnection)
            return; // nothing reached the server
        const auto requests = f->server.requests("POST", u"auth/change-password"_s);
        QVERIFY(!requests.isEmpty());
        const FixtureRequest& sent = requests.first();
        QCOMPARE(sent.header("Authorization"), std::optional<QByteArray>("Bearer access-1"));
        const QJsonObject body = sent.json().object();
        // Exactly two keys: an extra field in the body fails here even if both passwords are
        // right.
        QCOMPARE(body.size(), 2);
        QCOMPARE(body.value("currentPassword").toString(), u" Old-pass1"_s);
        QCOMPARE(body.value("newPassword").toString(), u"new-pass2 "_s);
    }

    // The two queued answers are used in order, the refusal for the first request and the slower
    // success for the second.
    void secondSubmitClearsOldError() {
        f->server.enqueue("POST", u"auth/change-password"_s, AccountFormFixture::refusal(400, u"Wrong"_s));
        // The 150 ms hold the second request open while the checks after submit() look at the
        // cleared error and the busy flag.
        f->server.enqueue("POST", u"auth/change-password"_s,
                          FixtureResponse::json(200, QByteArray("{}")).after(150ms));
        auto form = makeForm();
        QVERIFY(TaskOutcome<void>::start(form->changePassword())->waitDone());
        QCOMPARE(form->error(), u"Wrong"_s);
        form->submit();
        // The old error has to go when the new request starts, not when its answer comes.
        QVERIFY(!form->hasError());
        QVERIFY(form->loading());
        form->submit(); // no second request while one runs
        QTRY_VERIFY(form->done());
        // One refused and one successful request; had the extra submit() gone through, the count
        // would be 3.
        QCOMPARE(f->server.count("POST", u"auth/change-password"_s), 2);
    }

    void usesTheSharedClientByDefault() {
        // Installed before the form is built, which never gets a setApi() call and must report
        // this client from api().
        APIClient::installShared(&f->api);
        f->server.enqueue("POST", u"auth/change-password"_s, FixtureResponse::json(200, QByteArray("{}")));
        ChangePasswordForm form;
        QCOMPARE(form.api(), &f->api);
        form.setCurrent(u"a"_s);
        form.setNewPassword(u"b"_s);
        QVERIFY(TaskOutcome<void>::start(form.changePassword())->waitDone());
        QVERIFY(form.done());
    }

    // The sheet is closed (its form destroyed) while the server holds the answer back. The
    // request still runs its whole course, a refused token included: the client refreshes and
    // repeats it, and nothing touches the gone form.
    void requestOutlivesTheSheet() {
        // The expected course is access-1 refused with 401, a refresh that returns access-2, then
        // the same request again with access-2. The delay keeps the first answer back until the
        // form has been destroyed.
        f->server.enqueue("POST", u"auth/change-password"_s,
                          AccountFormFixture::refusal(401, u"Token expired"_s).after(150ms));
        f->server.enqueue("POST", u"auth/refresh"_s,
                          FixtureResponse::json(
                              200, QByteArray(R"({"accessToken":"access-2","refreshToken":"refresh-2"})")));
        f->server.enqueue("POST", u"auth/change-password"_s, FixtureResponse::json(200, QByteArray("{}")));
        auto form = makeForm();
        form->submit();
        QVERIFY(form->loading());
        form.reset();

        // The second arrival is the repeat after the refresh, so waiting for two covers the whole
        // chain.
        QVERIFY(f->server.waitForRequests("POST", u"auth/change-password"_s, 2));
        const auto attempts = f->server.requests("POST", u"auth/change-password"_s);
        QCOMPARE(attempts.last().header("Authorization"), std::optional<QByteArray>("Bearer access-2"));
        // The password must have been taken from the form before it was destroyed, since the
        // repeat is sent long after.
        QCOMPARE(attempts.last().json().object().value("newPassword").toString(), u"new-pass2 "_s);
        // The refreshed token must reach the store as well as the header, or the next request
        // would start from the refused one.
        QTRY_COMPARE(storedToken(f->tokens, TokenStore::accessToken), std::optional<QString>(u"access-2"_s));
    }
};

// The tests need an event loop but no windows, so a core application is enough. The moc include
// below belongs to the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(ChangePasswordFormTest)
#include "tst_changepasswordform.moc"
