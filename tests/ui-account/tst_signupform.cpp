/*
 * Drives a SignupForm against a scripted HTTP server and checks what it sends, what it shows and
 * which state it ends in. init() builds a fixture for each test row and cleanup() hands it back to
 * be torn down, so queued answers and counted requests do not carry over. A test that expects a
 * request queues its answer first, then fills the form, then either calls submit() and polls
 * loading(), or starts signUp() and waits for the task's outcome. The checks read the form's
 * properties and the requests the server recorded.
 */
#include "accountformfixture.h"
#include "signupform.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets a FixtureResponse be held in a QVariant, which is how the data table of
// failureShowsMessageAndStays stores its answers.
Q_DECLARE_METATYPE(FixtureResponse)

// The sign-up form: its enabling rule, and the one request with its three outcomes.
class SignupFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountFormFixture> f;

    // Sets the three required fields and leaves phone and company code untouched. The blanks
    // around the e-mail must be gone from the request, while those around the password must reach
    // the server. The form gets the address of the fixture's auth, so it has to be destroyed
    // before cleanup() runs; each form here is local to its test.
    void fill(SignupForm& form) {
        form.setAuth(&f->auth);
        form.setFullName(u"Asha Rao"_s);
        form.setEmail(u"  asha@example.com\t"_s);
        form.setPassword(u" Secret123 "_s);
    }

private slots:
    void init() { f = std::make_unique<AccountFormFixture>(); }
    void cleanup() { AccountFormFixture::tearDown(f); }

    void enablingRule_data() {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("companyCode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "" << false;
        // Phone and company code are empty here and the form is still enabled, so neither is
        // required.
        QTest::newRow("required three") << "A"
                                        << "a@b.c"
                                        << ""
                                        << ""
                                        << "x" << true;
        QTest::newRow("without name") << ""
                                      << "a@b.c"
                                      << "+92"
                                      << "DEMO"
                                      << "x" << false;
        QTest::newRow("without email") << "A"
                                       << ""
                                       << "+92"
                                       << "DEMO"
                                       << "x" << false;
        QTest::newRow("without password") << "A"
                                          << "a@b.c"
                                          << "+92"
                                          << "DEMO"
                                          << "" << false;
        QTest::newRow("optional fields do not enable") << ""
                                                       << ""
                                                       << "+92"
                                                       << "DEMO"
                                                       << "" << false;
        // The rule looks at the text as typed. A single space enables the form even though
        // trimming would leave an empty e-mail.
        QTest::newRow("spaces count as text") << " "
                                              << " "
                                              << ""
                                              << ""
                                              << " " << true;
    }
    void enablingRule() {
        QFETCH(QString, fullName);
        QFETCH(QString, email);
        QFETCH(QString, phone);
        QFETCH(QString, companyCode);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        // No auth is set, so canSubmit() has to follow from the field texts alone.
        SignupForm form;
        QSignalSpy changed(&form, &SignupForm::canSubmitChanged);
        form.setFullName(fullName);
        form.setEmail(email);
        form.setPhone(phone);
        form.setCompanyCode(companyCode);
        form.setPassword(password);
        QCOMPARE(form.canSubmit(), enabled);
        // With empty fields the form is disabled, so a row that ends enabled must have announced
        // the change. For the other rows the number of signals is left open.
        if (enabled)
            QVERIFY(!changed.isEmpty());
    }

    void successOpensCodeScreenWithTrimmedEmail() {
        f->server.enqueue(
            "POST", u"auth/signup"_s,
            FixtureResponse::json(201, R"({"message":"Account created. Check your email."})").after(100ms));
        SignupForm form;
        fill(form);
        form.setCompanyCode(u"demo"_s);
        // Attached before submit(), so the count of one covers the whole attempt from start to
        // finish.
        QSignalSpy goToOtp(&form, &SignupForm::goToOtpChanged);
        form.submit();
        // submit() returns while the answer is still held back: loading is already on, and the
        // code screen must wait for the outcome.
        QVERIFY(form.loading());
        QVERIFY(!form.goToOtp());
        QTRY_VERIFY(!form.loading());
        QVERIFY(form.goToOtp());
        QCOMPARE(goToOtp.count(), 1);
        QVERIFY(!form.hasError());
        QCOMPARE(form.otpEmail(), u"asha@example.com"_s);

        const QJsonObject body = f->lastBody("POST", u"auth/signup"_s);
        QCOMPARE(body.value("fullName").toString(), u"Asha Rao"_s);
        QCOMPARE(body.value("email").toString(), u"asha@example.com"_s);
        QCOMPARE(body.value("password").toString(), u" Secret123 "_s);
        // The company code travels under the key instituteCode, in the case it was typed.
        QCOMPARE(body.value("instituteCode").toString(), u"demo"_s);
        // A phone that was not filled in is left out of the body, not sent as an empty string.
        QVERIFY(!body.contains("phone"));
        // The typed fields stay for the way back.
        QCOMPARE(form.email(), u"  asha@example.com\t"_s);
    }

    void failureShowsMessageAndStays_data() {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("shown"); // empty: the platform's description of the unreachable server
        QTest::newRow("server refusal") << AccountFormFixture::refusal(409, u"Email is already registered"_s)
                                        << u"Email is already registered"_s;
        // A 201 is not enough for success: without a message in the body the form treats the
        // answer as a failure and shows its own text.
        QTest::newRow("answer without message")
            << FixtureResponse::json(201, R"({"status":"PENDING"})") << u"Unexpected response from server."_s;
        QTest::newRow("transport error") << AccountFormFixture::unreachable() << QString();
    }
    void failureShowsMessageAndStays() {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, shown);
        f->answer("POST", u"auth/signup"_s, answer);

        if (shown.isEmpty())
            shown = f->transportDescription();
        SignupForm form;
        fill(form);
        // Starting signUp() itself, not submit(), gives the test the task's outcome, so a refusal
        // can be seen to end in error() and not in an exception.
        auto outcome = TaskOutcome<void>::start(form.signUp());
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded()); // no exception leaves the form
        QVERIFY(form.hasError());
        QCOMPARE(form.error(), shown);
        QVERIFY(!form.goToOtp());
        QVERIFY(!form.loading());
        // A failure leaves the fields as typed, blanks included, so the user can correct one and
        // send again.
        QCOMPARE(form.fullName(), u"Asha Rao"_s);
        QCOMPARE(form.password(), u" Secret123 "_s);
    }

    void nextAttemptClearsErrorAndRunsOnce() {
        // Answers are used up in the order they are queued: the first attempt gets the 400, the
        // second the delayed 201.
        f->server.enqueue("POST", u"auth/signup"_s, AccountFormFixture::refusal(400, u"Password too weak"_s));
        f->server.enqueue("POST", u"auth/signup"_s,
                          FixtureResponse::json(201, R"({"message":"ok"})").after(150ms));
        SignupForm form;
        fill(form);
        // The temporary outcome lives to the end of this statement, so it is still there while
        // waitDone() runs.
        QVERIFY(TaskOutcome<void>::start(form.signUp())->waitDone());
        QCOMPARE(form.error(), u"Password too weak"_s);

        form.submit();
        // The old error goes when the new attempt starts, not when its answer comes.
        QVERIFY(!form.hasError());
        QVERIFY(form.loading());
        form.submit(); // a second tap while loading sends nothing
        QTRY_VERIFY(!form.loading());
        // One request for the refused attempt and one for the retry; a third would mean the second
        // tap got through.
        QCOMPARE(f->server.count("POST", u"auth/signup"_s), 2);
        QVERIFY(form.goToOtp());
    }

    void disabledFormSendsNothing() {
        SignupForm form;
        form.setAuth(&f->auth);
        form.setFullName(u"Asha"_s);
        form.submit();
        QVERIFY(!form.loading());
        // A stray request would need the event loop to reach the server, so the loop runs for 50
        // ms before the count is read.
        QTest::qWait(50);
        QCOMPARE(f->server.requests().size(), 0);
    }

    void formGoneMidRequest() {
        f->server.enqueue("POST", u"auth/signup"_s,
                          FixtureResponse::json(201, R"({"message":"ok"})").after(100ms));
        auto form = std::make_unique<SignupForm>();
        fill(*form);
        auto outcome = TaskOutcome<void>::start(form->signUp());
        // Destroys the form while the answer is still 100 ms away. The task must nevertheless
        // finish, having sent its request once; whether it counts as succeeded is not checked.
        form.reset();
        QVERIFY(outcome->waitDone());
        QCOMPARE(f->server.count("POST", u"auth/signup"_s), 1);
    }
};

// A QCoreApplication is enough: the requests and waits need an event loop but no window system.
QTEST_GUILESS_MAIN(SignupFormTest)
#include "tst_signupform.moc"
