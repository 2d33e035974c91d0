/*
 * Tests OtpForm in its two purposes: verifyEmail posts the code to auth/verify-otp, resetPassword
 * posts code and new password to auth/reset-password. Beside the submit runs a resend, which has
 * its own request and starts a countdown from 60 that blocks further resends until it reaches 0.
 * The two share the info and error texts, but loading belongs to the submit alone. Forms from
 * makeForm() have the automatic tick turned off, so the tests move the countdown themselves with
 * countdownStep().
 */
#include "accountformfixture.h"
#include "otpform.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Needed for the `answer` columns, which hold complete server answers.
Q_DECLARE_METATYPE(FixtureResponse)

// The code form: the filter on every change, the enabling rule by purpose, verification and
// reset, the resend with its countdown.
class OtpFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountFormFixture> f;

    // A form as a caller opens it, with the countdown driven by the test.
    std::unique_ptr<OtpForm> makeForm(OtpForm::Purpose purpose,
                                      const QString& email = u" asha@example.com"_s) {
        auto form = std::make_unique<OtpForm>();
        // With the tick running, a slow test could find 59 where it expects exactly 60.
        form->setAutoTick(false);
        form->setAuth(&f->auth);
        // The default address starts with a space, which the submit and resend tests expect to
        // find unchanged in the request.
        form->setEmail(email);
        form->setPurpose(purpose);
        return form;
    }

private slots:
    // Runs again for each data row, so lastBody() and the counts refer to that row's requests.
    void init() { f = std::make_unique<AccountFormFixture>(); }
    void cleanup() { AccountFormFixture::tearDown(f); }

    // A form that has sent nothing has no wait to serve: the countdown is at 0, and resending is
    // possible at once.
    void startsReady() {
        OtpForm form;
        QCOMPARE(form.purpose(), OtpForm::verifyEmail);
        QCOMPARE(form.resendIn(), 0);
        QVERIFY(form.canResend());
        QCOMPARE(form.resendText(), u"Resend code"_s);
        QVERIFY(form.autoTick());
        QVERIFY(!form.done());
        QVERIFY(!form.hasInfo());
        QVERIFY(!form.hasError());
    }

    // A field bound to `code` must hear about every rejected keystroke, or it keeps showing it.
    void codeFilterRunsOnEveryChange() {
        OtpForm form;
        // The spy counts notifications apart from values, because the form must notify even when
        // the filtered code stays the same.
        QSignalSpy changed(&form, &OtpForm::codeChanged);
        form.setCode(u"12"_s);
        QCOMPARE(form.code(), u"12"_s);
        QCOMPARE(changed.count(), 1);
        // The filter drops the letter and the code is still "12", yet the signal fires so that the
        // field gets its text corrected.
        form.setCode(u"12a"_s);
        QCOMPARE(form.code(), u"12"_s);
        QCOMPARE(changed.count(), 2);
        // Text that passes the filter untouched and equals the current code gives no signal.
        form.setCode(u"12"_s);
        QCOMPARE(changed.count(), 2);
        // The length is cut before the non-digits are dropped: the first six characters are
        // "12-34-", which leaves "1234". Filtering first would have given "123456".
        form.setCode(u"12-34-56"_s);
        QCOMPARE(form.code(), u"1234"_s);
        form.setCode(u"9876543"_s);
        QCOMPARE(form.code(), u"987654"_s);
    }

    void enablingRule_data() {
        // The purpose travels as int and is cast back to the enum in the test.
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("verify, five digits") << int(OtpForm::verifyEmail) << "12345"
                                             << "" << false;
        QTest::newRow("verify, six digits") << int(OtpForm::verifyEmail) << "123456"
                                            << "" << true;
        // Six characters were typed, but the filter leaves the five digits "12345".
        QTest::newRow("verify, six characters with a letter") << int(OtpForm::verifyEmail) << "12345a"
                                                              << "" << false;
        // Mathematical digits stand outside the Basic Multilingual Plane: two UTF-16 units each.
        QTest::newRow("verify, three numerals outside the BMP")
            << int(OtpForm::verifyEmail) << u"\U0001D7CE\U0001D7CF\U0001D7D0"_s << "" << false;
        // Twelve UTF-16 units, six characters. The cut has to count characters as well: after six
        // units just three numerals would be left.
        QTest::newRow("verify, six numerals outside the BMP")
            << int(OtpForm::verifyEmail) << u"\U0001D7CE\U0001D7CF\U0001D7D0\U0001D7D1\U0001D7D2\U0001D7D3"_s
            << "" << true;
        // Resetting asks for two things, six digits and a password that is not empty; verifying
        // ignores the password.
        QTest::newRow("reset, six digits, no password") << int(OtpForm::resetPassword) << "123456"
                                                        << "" << false;
        QTest::newRow("reset, six digits and password") << int(OtpForm::resetPassword) << "123456"
                                                        << "x" << true;
        QTest::newRow("reset, five digits and password") << int(OtpForm::resetPassword) << "12345"
                                                         << "x" << false;
        // Spaces are accepted as a password here, as the check is for emptiness and does not trim.
        QTest::newRow("reset, password of spaces") << int(OtpForm::resetPassword) << "123456"
                                                   << "  " << true;
    }
    void enablingRule() {
        QFETCH(int, purpose);
        QFETCH(QString, code);
        QFETCH(QString, newPassword);
        QFETCH(bool, enabled);
        OtpForm form;
        // Set before the code and password, as a caller does when it opens the form.
        form.setPurpose(OtpForm::Purpose(purpose));
        form.setCode(code);
        form.setNewPassword(newPassword);
        QCOMPARE(form.canSubmit(), enabled);
    }

    void submit_data() {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("shown"); // "" for success, "transport" for the platform's description
        // Values streamed into a row must match the column's type, so the enum values are turned
        // into int first.
        const int verify = OtpForm::verifyEmail;
        const int reset = OtpForm::resetPassword;
        QTest::newRow("verify, success") << verify << u"auth/verify-otp"_s
                                         << AccountFormFixture::message(u"Email verified."_s) << QString();
        // Success rests on the status, not on a message in the body.
        QTest::newRow("verify, answer without message")
            << verify << u"auth/verify-otp"_s << FixtureResponse::json(200, QByteArray("{}")) << QString();
        QTest::newRow("verify, refusal")
            << verify << u"auth/verify-otp"_s
            << AccountFormFixture::refusal(400, u"Invalid or expired code"_s) << u"Invalid or expired code"_s;
        QTest::newRow("verify, transport")
            << verify << u"auth/verify-otp"_s << AccountFormFixture::unreachable() << u"transport"_s;
        QTest::newRow("reset, success") << reset << u"auth/reset-password"_s
                                        << AccountFormFixture::message(u"Password updated."_s) << QString();
        QTest::newRow("reset, refusal")
            << reset << u"auth/reset-password"_s << AccountFormFixture::refusal(400, u"Password too weak"_s)
            << u"Password too weak"_s;
        QTest::newRow("reset, transport")
            << reset << u"auth/reset-password"_s << AccountFormFixture::unreachable() << u"transport"_s;
    }
    void submit() {
        QFETCH(int, purpose);
        QFETCH(QString, path);
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, shown);
        // The delay keeps the request open while loading is checked right after submit().
        f->answer("POST", path, answer.after(50ms));

        if (shown == u"transport")
            shown = f->transportDescription();
        auto form = makeForm(OtpForm::Purpose(purpose));
        form->setCode(u"123456"_s);
        // Set for both purposes, so the verify rows can show that a password held by the form is
        // left out of their request.
        form->setNewPassword(u" NewSecret1 "_s);
        QSignalSpy done(form.get(), &OtpForm::doneChanged);

        form->submit();
        QVERIFY(form->loading());
        QTRY_VERIFY(!form->loading());

        QCOMPARE(form->done(), shown.isEmpty());
        // A success must announce itself exactly once, since a screen that closes on this signal
        // would otherwise react twice; a failure must not announce itself.
        QCOMPARE(done.count(), shown.isEmpty() ? 1 : 0);
        QCOMPARE(form->hasError(), !shown.isEmpty());
        QCOMPARE(form->error(), shown);
        // The server's "Email verified." is not shown as info: that text belongs to the resend.
        QVERIFY(!form->hasInfo());
        // What the user typed stays for a correction.
        QCOMPARE(form->code(), u"123456"_s);

        if (answer.dropConnection)
            return; // nothing reached the server
        const QJsonObject body = f->lastBody("POST", path);
        // Unlike the forgot-password form, this one does not trim the address; whoever opens it
        // hands over the final value.
        QCOMPARE(body.value("email").toString(), u" asha@example.com"_s); // as handed over
        QCOMPARE(body.value("code").toString(), u"123456"_s);
        // The new password goes out with its surrounding spaces, and a verify request must not
        // contain the key at all.
        if (purpose == OtpForm::resetPassword)
            QCOMPARE(body.value("newPassword").toString(), u" NewSecret1 "_s);
        else
            QVERIFY(!body.contains("newPassword"));
    }

    void submitClearsInfoAndError() {
        // The resend comes first to put a confirmation on screen and start the countdown, giving
        // the submit something to clear and something to leave alone.
        f->server.enqueue("POST", u"auth/resend-otp"_s, AccountFormFixture::message(u"Code sent again"_s));
        f->server.enqueue("POST", u"auth/verify-otp"_s,
                          AccountFormFixture::refusal(400, u"Invalid code"_s).after(100ms));
        auto form = makeForm(OtpForm::verifyEmail);
        QVERIFY(TaskOutcome<void>::start(form->resendCode())->waitDone());
        QVERIFY(form->hasInfo());
        form->setCode(u"000000"_s);
        form->submit();
        // Cleared as soon as the submit starts; the refusal is held back for 100 ms, so its error
        // cannot be there yet.
        QVERIFY(!form->hasInfo());
        QVERIFY(!form->hasError());
        QTRY_VERIFY(!form->loading());
        QCOMPARE(form->error(), u"Invalid code"_s);
        // A failed submit leaves the countdown alone.
        QCOMPARE(form->resendIn(), 60);
    }

    void resend_data() {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("error"); // "transport" for the platform's description
        QTest::newRow("server's message") << AccountFormFixture::message(u"We sent you a new code."_s)
                                          << u"We sent you a new code."_s << QString();
        // No `message` in the answer: the form uses its own sentence and does not show the code it
        // received.
        QTest::newRow("answer without message")
            << FixtureResponse::json(200, QByteArray(R"({"demoCode":"123456"})")) << u"A new code was sent."_s
            << QString();
        QTest::newRow("refusal") << AccountFormFixture::refusal(429, u"Please wait before asking again"_s)
                                 << QString() << u"Please wait before asking again"_s;
        QTest::newRow("transport") << AccountFormFixture::unreachable() << QString() << u"transport"_s;
    }
    // Covers both sides of a resend. Success gives info, a countdown at 60 and a blocked button;
    // refusal or transport failure gives an error, leaves the countdown at 0 and allows another
    // try at once.
    void resend() {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, info);
        QFETCH(QString, error);
        f->answer("POST", u"auth/resend-otp"_s, answer);

        if (error == u"transport")
            error = f->transportDescription();
        // The reset purpose uses the same resend path as verifying does in the other tests.
        auto form = makeForm(OtpForm::resetPassword);
        QVERIFY(TaskOutcome<void>::start(form->resendCode())->waitDone());

        QCOMPARE(form->info(), info);
        QCOMPARE(form->hasInfo(), !info.isEmpty());
        QCOMPARE(form->error(), error);
        // Starting the countdown on a failure would make the user wait for a code that was never
        // sent.
        QCOMPARE(form->resendIn(), error.isEmpty() ? 60 : 0);
        QCOMPARE(form->canResend(), !error.isEmpty());
        QVERIFY(!form->loading());
        if (!answer.dropConnection)
            QCOMPARE(f->lastBody("POST", u"auth/resend-otp"_s).value("email").toString(),
                     u" asha@example.com"_s);
    }

    void resendNeedsTheWaitToBeOver() {
        // A second request would get a normal answer from the fallback, so the count is what
        // reveals it.
        f->server.setFallback("POST", u"auth/resend-otp"_s, AccountFormFixture::message(u"sent"_s));
        auto form = makeForm(OtpForm::verifyEmail);
        QVERIFY(TaskOutcome<void>::start(form->resendCode())->waitDone());
        QCOMPARE(form->resendIn(), 60);
        form->resend();
        // A request that slipped past the check needs a moment to reach the server; counting at
        // once could miss it.
        QTest::qWait(50);
        QCOMPARE(f->server.count("POST", u"auth/resend-otp"_s), 1);
    }

    void countdownFromSixtyToReady() {
        f->server.enqueue("POST", u"auth/resend-otp"_s, AccountFormFixture::message(u"sent"_s));
        auto form = makeForm(OtpForm::verifyEmail);
        QVERIFY(TaskOutcome<void>::start(form->resendCode())->waitDone());
        // Created after the resend, so the jump from 0 to 60 is not among the counted changes.
        QSignalSpy changes(form.get(), &OtpForm::resendInChanged);
        QCOMPARE(form->resendText(), u"Resend code in 60s"_s);
        QVERIFY(!form->canResend());
        // Steps through 59 down to 1 and checks number, text and button together; the step to 0 is
        // taken separately because there the text and the button switch.
        for (int left = 59; left >= 1; --left) {
            form->countdownStep();
            QCOMPARE(form->resendIn(), left);
            QCOMPARE(form->resendText(), u"Resend code in %1s"_s.arg(left));
            QVERIFY(!form->canResend());
        }
        form->countdownStep();
        QCOMPARE(form->resendIn(), 0);
        QCOMPARE(form->resendText(), u"Resend code"_s);
        QVERIFY(form->canResend());
        // A step at 0 changes nothing: the countdown does not go negative and sends no signal.
        form->countdownStep();
        QCOMPARE(form->resendIn(), 0);
        // 59 steps in the loop plus the one to 0 make 60; the extra step at 0 would have made 61.
        QCOMPARE(changes.count(), 60);
    }

    // The built-in tick: one step a second (the steps themselves are tested above).
    void builtInTickCountsDown() {
        f->server.enqueue("POST", u"auth/resend-otp"_s, AccountFormFixture::message(u"sent"_s));
        auto form = makeForm(OtpForm::verifyEmail);
        // Switched on before the resend, which is what sets the countdown going.
        form->setAutoTick(true);
        QCOMPARE(OtpForm::tickInterval, 1000ms);
        QVERIFY(TaskOutcome<void>::start(form->resendCode())->waitDone());
        QCOMPARE(form->resendIn(), 60);
        // Waiting for 58 needs two ticks, so a timer that fires just once fails. Each value stands
        // for about a second, long enough for the polling to see it, and 4 seconds leave room for
        // a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(form->resendIn(), 58, 4000);
    }

    // Resend has no busy flag: it runs beside a submit and each applies its own results.
    void resendBesideSubmit() {
        // The verify answer takes 300 ms, so the immediate resend answer arrives while the submit
        // is still open.
        f->server.enqueue("POST", u"auth/verify-otp"_s, AccountFormFixture::message(u"ok"_s).after(300ms));
        f->server.enqueue("POST", u"auth/resend-otp"_s, AccountFormFixture::message(u"sent"_s));
        auto form = makeForm(OtpForm::verifyEmail);
        form->setCode(u"123456"_s);
        form->submit();
        QVERIFY(form->loading());
        form->resend();
        QTRY_COMPARE(form->resendIn(), 60);
        // The finished resend must not lower the flag, or the submit button would be free while
        // its request is running.
        QVERIFY(form->loading());
        QTRY_VERIFY(form->done());
        // By the time done can be seen, the busy flag has to be down already; there is no further
        // wait here.
        QVERIFY(!form->loading());
    }

    void formGoneMidRequest() {
        f->server.enqueue("POST", u"auth/verify-otp"_s, AccountFormFixture::message(u"ok"_s).after(100ms));
        f->server.enqueue("POST", u"auth/resend-otp"_s, AccountFormFixture::message(u"sent"_s).after(100ms));
        auto form = makeForm(OtpForm::verifyEmail);
        form->setCode(u"123456"_s);
        // Both tasks are started directly so that their ends can be awaited after the form is
        // gone; each answer takes 100 ms, so the reset comes before either.
        auto submitted = TaskOutcome<void>::start(form->submitCode());
        auto resent = TaskOutcome<void>::start(form->resendCode());
        form.reset();
        // Both tasks must finish with no form left to write their results to.
        QVERIFY(submitted->waitDone());
        QVERIFY(resent->waitDone());
    }
};

// The countdown and the requests run on a core event loop, with no window involved.
QTEST_GUILESS_MAIN(OtpFormTest)
#include "tst_otpform.moc"
