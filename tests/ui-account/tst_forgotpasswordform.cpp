/*
 * Exercises a ForgotPasswordForm through the fixture's auth store and server, from the prefilled
 * address to the flag that opens the code screen. A successful send runs in a fixed order: the
 * confirmation appears, a pause follows, goToReset is raised, and then loading ends. A failed send
 * shows an error and never raises goToReset. Most of the tests shorten the pause to keep the run
 * quick, while one measures the standard length.
 */
#include "accountformfixture.h"
#include "forgotpasswordform.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets the data tables below carry whole server answers as column values.
Q_DECLARE_METATYPE(FixtureResponse)

// The forgot-password form: the prefill, the request, and the pause that lets the confirmation
// be read before the code screen opens.
class ForgotPasswordFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountFormFixture> f;

    // The 30 ms default stands in for the standard 600 ms. Tests that must observe or interrupt
    // the pause ask for a longer one, such as 300 ms for a second tap.
    std::unique_ptr<ForgotPasswordForm> makeForm(std::chrono::milliseconds pause = 30ms) {
        auto form = std::make_unique<ForgotPasswordForm>();
        form->setAuth(&f->auth);
        form->setPause(pause);
        return form;
    }

private slots:
    // A new fixture for each test and data row; no tokens are stored, and no test here looks at an
    // Authorization header.
    void init() { f = std::make_unique<AccountFormFixture>(); }
    void cleanup() { AccountFormFixture::tearDown(f); }

    void prefill_data() {
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        // The field shows the text with its spaces; trimming happens when the address is sent, as
        // the success test below checks.
        QTest::newRow("sign-in text, untrimmed") << " asha@example.com "
                                                 << ""
                                                 << " asha@example.com " << true;
        QTest::newRow("empty sign-in text") << ""
                                            << ""
                                            << "" << false;
        // The button asks for a non-empty text, not for a plausible address.
        QTest::newRow("spaces only enable the button") << "   "
                                                       << ""
                                                       << "   " << true;
        QTest::newRow("the user's own text is kept") << "asha@example.com"
                                                     << "ravi@example.com"
                                                     << "ravi@example.com" << true;
    }
    void prefill() {
        QFETCH(QString, prefill);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        ForgotPasswordForm form;
        form.setPrefillEmail(prefill);
        form.setEmail(typed);
        form.prefill();
        QCOMPARE(form.email(), shown);
        QCOMPARE(form.canSubmit(), enabled);
        // Each appearance runs it again: a cleared field takes the sign-in text once more.
        form.setEmail(QString());
        form.prefill();
        QCOMPARE(form.email(), prefill);
    }

    void successConfirmsThenOpensCodeScreen_data() {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("info");
        QTest::newRow("server's message")
            << AccountFormFixture::message(u"Reset code sent."_s) << u"Reset code sent."_s;
        // The JSON has a field but no `message`, so the form falls back on its own wording and
        // must not show the code from the answer.
        QTest::newRow("answer without message")
            << FixtureResponse::json(200, QByteArray(R"({"demoCode":"654321"})"))
            << u"If that email is registered, a code was sent."_s;
    }
    void successConfirmsThenOpensCodeScreen() {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, info);
        f->server.enqueue("POST", u"auth/forgot-password"_s, answer);
        auto form = makeForm(80ms);
        // Tab and spaces around the address check both sides: the request and resetEmail are
        // trimmed, the field is not.
        form->setEmail(u"\tasha@example.com  "_s);

        // The order the screen sees: confirmation first, still loading; then the code screen.
        QStringList events;
        // The state is read inside the handler because it has to be right at the moment of the
        // signal; a binding that reacts to info sees the same values. The flags print as 1 or 0.
        connect(form.get(), &ForgotPasswordForm::infoChanged, this, [&] {
            events << u"info %1 loading=%2 goToReset=%3"_s.arg(form->info())
                          .arg(form->loading())
                          .arg(form->goToReset());
        });
        connect(form.get(), &ForgotPasswordForm::goToResetChanged, this,
                [&] { events << u"goToReset=%1 loading=%2"_s.arg(form->goToReset()).arg(form->loading()); });
        // Connected before submit(), so the rise of the flag is recorded as the first event.
        connect(form.get(), &ForgotPasswordForm::loadingChanged, this,
                [&] { events << u"loading=%1"_s.arg(form->loading()); });

        form->submit();
        QTRY_VERIFY(!form->loading());
        // Loading spans the request and the pause: it is still 1 when goToReset rises and drops
        // last. Ending it earlier would free the button while the confirmation is being read.
        const QStringList expected{u"loading=1"_s, u"info %1 loading=1 goToReset=0"_s.arg(info),
                                   u"goToReset=1 loading=1"_s, u"loading=0"_s};
        // Comparing the complete list also catches a repeated or additional signal, which separate
        // checks of the final state would miss.
        QCOMPARE(events, expected);
        QCOMPARE(form->resetEmail(), u"asha@example.com"_s);
        QCOMPARE(f->lastBody("POST", u"auth/forgot-password"_s).value("email").toString(),
                 u"asha@example.com"_s);
        // The user's text is not rewritten by the trimming.
        QCOMPARE(form->email(), u"\tasha@example.com  "_s);
        QVERIFY(!form->hasError());
    }

    void pauseIsSixHundredMilliseconds() {
        // Both the constant and the default of a fresh form are checked, as makeForm() overrides
        // the pause and would hide a wrong default.
        QCOMPARE(ForgotPasswordForm::standardPause, 600ms);
        f->server.enqueue("POST", u"auth/forgot-password"_s, AccountFormFixture::message(u"sent"_s));
        ForgotPasswordForm form;
        QCOMPARE(form.pause(), 600ms);
        form.setAuth(&f->auth);
        form.setEmail(u"asha@example.com"_s);
        QElapsedTimer sinceInfo;
        // The clock starts with the confirmation, so the time the request took does not count
        // towards the pause.
        connect(&form, &ForgotPasswordForm::infoChanged, this, [&] { sinceInfo.start(); });
        // Stays at -1 if goToReset never fires, which fails the final comparison.
        qint64 paused = -1;
        connect(&form, &ForgotPasswordForm::goToResetChanged, this, [&] { paused = sinceInfo.elapsed(); });
        form.submit();
        // The limit covers the request and the pause on a slow machine; only the lower bound of
        // the pause is checked, since a busy event loop may lengthen it.
        QTRY_VERIFY_WITH_TIMEOUT(form.goToReset(), 5000);
        // A precise timer never fires early.
        QVERIFY2(paused >= 600, qPrintable(u"code screen after %1 ms"_s.arg(paused)));
    }

    void buttonTakesNoTapsDuringPause() {
        // A fallback answers any number of requests, so an unwanted second one would be served
        // normally and show up in the count.
        f->server.setFallback("POST", u"auth/forgot-password"_s, AccountFormFixture::message(u"sent"_s));
        auto form = makeForm(300ms);
        form->setEmail(u"asha@example.com"_s);
        form->submit();
        // Once the confirmation is there the request is over, and what still holds loading is the
        // 300 ms pause.
        QTRY_VERIFY(form->hasInfo());
        QVERIFY(form->loading());
        form->submit();
        QTRY_VERIFY(form->goToReset());
        // Counted after the pause, which gives a wrongly sent request time to arrive.
        QCOMPARE(f->server.count("POST", u"auth/forgot-password"_s), 1);
    }

    void failureShowsMessageAndStays_data() {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("shown"); // "transport" for the platform's description
        QTest::newRow("refusal") << AccountFormFixture::refusal(400, u"email must be an email"_s)
                                 << u"email must be an email"_s;
        QTest::newRow("transport") << AccountFormFixture::unreachable() << u"transport"_s;
    }
    void failureShowsMessageAndStays() {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, shown);
        f->answer("POST", u"auth/forgot-password"_s, answer);

        // Replaces the marker from the table with the text this platform gives for an unreachable
        // server.
        if (shown == u"transport")
            shown = f->transportDescription();
        auto form = makeForm();
        form->setEmail(u"not-an-email"_s);
        QVERIFY(TaskOutcome<void>::start(form->sendResetCode())->waitDone());
        QCOMPARE(form->error(), shown);
        QVERIFY(!form->hasInfo());
        QVERIFY(!form->loading());
        // Waits well past the 30 ms pause: a code screen wrongly scheduled after a failure would
        // have opened within these 80 ms.
        QTest::qWait(80);
        QVERIFY(!form->goToReset());
        // The address stays in the field, ready to be corrected.
        QCOMPARE(form->email(), u"not-an-email"_s);
    }

    // Back from the code screen the confirmation stays until the next send clears it.
    void nextSendClearsConfirmation() {
        f->server.enqueue("POST", u"auth/forgot-password"_s, AccountFormFixture::message(u"sent"_s));
        // The delay leaves the second request running while the test checks that the confirmation
        // is already gone.
        f->server.enqueue("POST", u"auth/forgot-password"_s,
                          AccountFormFixture::refusal(429, u"Too many requests"_s).after(100ms));
        auto form = makeForm();
        form->setEmail(u"asha@example.com"_s);
        QVERIFY(TaskOutcome<void>::start(form->sendResetCode())->waitDone());
        // Does what returning from the code screen does to the flag; lowering it must not take the
        // confirmation with it.
        form->setGoToReset(false);
        QCOMPARE(form->info(), u"sent"_s);
        form->submit();
        QVERIFY(!form->hasInfo());
        QTRY_VERIFY(!form->loading());
        QCOMPARE(form->error(), u"Too many requests"_s);
    }

    void formGoneDuringPause() {
        f->server.enqueue("POST", u"auth/forgot-password"_s, AccountFormFixture::message(u"sent"_s));
        auto form = makeForm(200ms);
        form->setEmail(u"asha@example.com"_s);
        auto outcome = TaskOutcome<void>::start(form->sendResetCode());
        // Marks the point where the request is answered and the 200 ms pause has begun, so the
        // reset hits the pause and not the request.
        QTRY_VERIFY(form->hasInfo());
        form.reset();
        // The task must still run to its end without its form; a task left hanging would fail this
        // wait.
        QVERIFY(outcome->waitDone());
    }
};

// The form's timers and network calls need an event loop, but nothing here opens a window.
QTEST_GUILESS_MAIN(ForgotPasswordFormTest)
#include "tst_forgotpasswordform.moc"
