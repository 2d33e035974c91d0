/*
 * Checks the texts a ProfilePresenter derives from the user held by the AuthStore. A refresh asks
 * auth/me, the store takes the user, and the presenter signals userChanged and offers the new
 * texts. Without a user, before loading or after signing out, it shows placeholders. A refresh
 * that fails leaves the earlier user in place, and one whose presenter is gone still fills the
 * store.
 */
#include "accountformfixture.h"
#include "profilepresenter.h"
#include "tokenaccess.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The profile screen's texts as the store's user changes, the refresh and the sign-out.
class ProfilePresenterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountFormFixture> f;

    // Loads `user` into the store the way the screen does: through a refresh.
    void loadUser(ProfilePresenter& presenter, const QByteArray& user) {
        // Queues one answer for one refresh. QVERIFY leaves just this helper when it fails, so the
        // calling test goes on and its own checks run against a store without the new user.
        f->server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, user));
        QVERIFY(TaskOutcome<void>::start(presenter.refreshUser())->waitDone());
    }

private slots:
    void init() {
        f = std::make_unique<AccountFormFixture>();
        // Both tokens have to be present at the start, or the sign-out test would find an empty
        // store without anything having been removed.
        storeToken(f->tokens, TokenStore::accessToken, u"access-1"_s);
        storeToken(f->tokens, TokenStore::refreshToken, u"refresh-1"_s);
    }
    void cleanup() { AccountFormFixture::tearDown(f); }

    // Nothing is loaded, so each text is a placeholder: "?" for the initials and a dash for most
    // others, but an empty string for the email.
    void withoutUser() {
        ProfilePresenter presenter;
        presenter.setAuth(&f->auth);
        QVERIFY(!presenter.hasUser());
        QCOMPARE(presenter.initials(), u"?"_s);
        QCOMPARE(presenter.name(), u"\u2014"_s);
        QCOMPARE(presenter.email(), QString());
        QCOMPARE(presenter.roleText(), u"\u2014"_s);
        QCOMPARE(presenter.phoneText(), u"\u2014"_s);
        QCOMPARE(presenter.statusText(), u"\u2014"_s);
    }

    void texts_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("status");
        // "Asha Rao" gives "AR", and the status "APPROVED" is shown as "Approved" while the role
        // keeps its capitals.
        QTest::newRow("with phone")
            << QByteArray(
                   R"({"id":"u1","fullName":"Asha Rao","email":"asha@example.com","phone":"+92 300 1234567",)"
                   R"("role":"EMPLOYEE","status":"APPROVED"})")
            << u"AR"_s << u"EMPLOYEE"_s << u"+92 300 1234567"_s << u"Approved"_s;
        // Three words still give two initials, from the first and the last, raised to capitals.
        // The underscore in the role becomes a space, and an absent phone shows as a dash.
        QTest::newRow("without phone")
            << QByteArray(R"({"id":"u1","fullName":"asha maria rao","email":"asha@example.com",)"
                          R"("role":"SITE_MANAGER","status":"PENDING"})")
            << u"AR"_s << u"SITE MANAGER"_s << u"\u2014"_s << u"Pending"_s;
        // An explicit null counts as no phone, just like an absent key. A name of one word gives
        // one initial.
        QTest::newRow("null phone")
            << QByteArray(
                   R"({"id":"u1","fullName":"Asha","email":"a@b.c","phone":null,"role":"ADMIN","status":"SUSPENDED"})")
            << u"A"_s << u"ADMIN"_s << u"\u2014"_s << u"Suspended"_s;
        // An empty phone is a value, not an absence, so it is shown as an empty text and not as a
        // dash. A name of blanks has no word to take an initial from and falls back to "?".
        QTest::newRow("empty phone")
            << QByteArray(
                   R"({"id":"u1","fullName":" ","email":"a@b.c","phone":"","role":"EMPLOYEE","status":"APPROVED"})")
            << u"?"_s << u"EMPLOYEE"_s << QString() << u"Approved"_s;
    }
    void texts() {
        QFETCH(QByteArray, user);
        QFETCH(QString, initials);
        QFETCH(QString, role);
        QFETCH(QString, phone);
        QFETCH(QString, status);
        ProfilePresenter presenter;
        presenter.setAuth(&f->auth);
        // Connected before the load; the test asks for at least one signal and leaves their exact
        // number open.
        QSignalSpy changed(&presenter, &ProfilePresenter::userChanged);
        loadUser(presenter, user);
        QVERIFY(!changed.isEmpty());
        // Has to come before the comparisons below, which dereference the store's optional user.
        QVERIFY(presenter.hasUser());
        QCOMPARE(presenter.initials(), initials);
        QCOMPARE(presenter.name(), f->auth.user()->fullName);
        QCOMPARE(presenter.email(), f->auth.user()->email);
        QCOMPARE(presenter.status(), f->auth.user()->status);
        QCOMPARE(presenter.roleText(), role);
        QCOMPARE(presenter.phoneText(), phone);
        QCOMPARE(presenter.statusText(), status);
    }

    void failedRefreshKeepsOldFacts() {
        ProfilePresenter presenter;
        presenter.setAuth(&f->auth);
        loadUser(
            presenter,
            R"({"id":"u1","fullName":"Asha Rao","email":"a@b.c","role":"EMPLOYEE","status":"APPROVED"})");
        f->server.enqueue("GET", u"auth/me"_s, AccountFormFixture::refusal(500, u"Server error"_s));
        auto outcome = TaskOutcome<void>::start(presenter.refreshUser());
        QVERIFY(outcome->waitDone());
        // The failure ends inside refreshUser(): the task completes normally and the caller gets
        // no error to handle.
        QVERIFY(outcome->succeeded());
        // One request from loadUser() and one that was refused. Without this check, a refresh that
        // was never sent would also seem to keep the old facts.
        QCOMPARE(f->server.count("GET", u"auth/me"_s), 2);
        QCOMPARE(presenter.name(), u"Asha Rao"_s);
        QCOMPARE(presenter.statusText(), u"Approved"_s);
    }

    void everyRefreshAsksTheServer() {
        f->server.setFallback(
            "GET", u"auth/me"_s,
            FixtureResponse::json(
                200,
                QByteArray(
                    R"({"id":"u1","fullName":"Asha Rao","email":"a@b.c","role":"EMPLOYEE","status":"APPROVED"})")));
        ProfilePresenter presenter;
        presenter.setAuth(&f->auth);
        // Started without waiting, so the awaited refresh below begins while this one is open;
        // neither may be dropped or merged into the other.
        presenter.refresh();
        auto second = TaskOutcome<void>::start(presenter.refreshUser());
        QVERIFY(second->waitDone());
        // The wait above covers the second refresh alone, so the first may still be on its way and
        // the count is polled.
        QTRY_COMPARE(f->server.count("GET", u"auth/me"_s), 2);
        QCOMPARE(f->server.requests("GET", u"auth/me"_s).last().header("Authorization"),
                 std::optional<QByteArray>("Bearer access-1"));
    }

    void signOutEndsTheSession() {
        ProfilePresenter presenter;
        presenter.setAuth(&f->auth);
        loadUser(
            presenter,
            R"({"id":"u1","fullName":"Asha Rao","email":"a@b.c","role":"EMPLOYEE","status":"APPROVED"})");
        // Created after the load, so what it records comes from the sign-out.
        QSignalSpy changed(&presenter, &ProfilePresenter::userChanged);
        presenter.signOut();
        // Read straight after the call, with no event loop in between: signing out takes effect at
        // once.
        QCOMPARE(f->auth.phase(), AuthStore::signedOut);
        QVERIFY(!presenter.hasUser());
        QCOMPARE(presenter.initials(), u"?"_s);
        QVERIFY(!changed.isEmpty());
        // Both tokens must leave the store, since a refresh token left behind could start the
        // session again.
        QCOMPARE(storedToken(f->tokens, TokenStore::accessToken), std::nullopt);
        QCOMPARE(storedToken(f->tokens, TokenStore::refreshToken), std::nullopt);
    }

    void screenGoneMidRefresh() {
        // The test owns this store so that it clearly outlives the presenter, which merely points
        // to it.
        auto auth = std::make_unique<AuthStore>(f->api);
        auto presenter = std::make_unique<ProfilePresenter>();
        presenter->setAuth(auth.get());
        f->server.enqueue(
            "GET", u"auth/me"_s,
            FixtureResponse::json(
                200,
                QByteArray(
                    R"({"id":"u1","fullName":"Asha Rao","email":"a@b.c","role":"EMPLOYEE","status":"APPROVED"})"))
                .after(100ms));
        auto outcome = TaskOutcome<void>::start(presenter->refreshUser());
        // The answer is 100 ms away, so the presenter is destroyed in the middle of the request.
        presenter.reset();
        QVERIFY(outcome->waitDone());
        // The user belongs to the store, so the result must arrive there even though the screen
        // that asked for it has closed.
        QVERIFY(auth->user().has_value());
    }
};

// The presenter yields plain texts and signals, so these tests run without a GUI application.
QTEST_GUILESS_MAIN(ProfilePresenterTest)
#include "tst_profilepresenter.moc"
