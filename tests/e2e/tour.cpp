/*
 * Walks the app through a scripted user journey and prints one result line per step. step() frames
 * each part: it runs the body, turns an exception into a failure report and tries to leave a
 * numbered screenshot either way. journey() joins its steps with &&, so the first failure ends the
 * run and each later step can build on the screen, account and server state left by the ones
 * before it. The bodies look controls up through the UiDriver and fail by letting StepFailure
 * escape, while the code, the approval and the clock go through ServerLink. firstStep and
 * nextStep() let one Tour carry on another's numbering.
 */
#include "tour.h"

#include "serverlink.h"
#include "theme.h"

#include <QLocale>
#include <QQuickItem>
#include <QTest>
#include <QTextStream>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Loopback server, replayed positions: everything a step waits for comes within a second or
// two; the limits only bound a hang.
constexpr auto screenLimit = 15s;
// Bounds the waits that follow a punch: the success banner, the Check Out button and the
// completion notices. A wait ends as soon as its condition holds, so the longer limit costs a
// passing run nothing.
constexpr auto punchLimit = 30s;

// Qt::endl flushes, so a step's line is already out if a later step hangs or crashes.
void say(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

} // namespace

// The driver is held by reference and must outlive the tour; the directory and the account are the
// tour's own.
Tour::Tour(UiDriver& ui, QDir screenshots, int firstStep, TourAccount account)
    : m_ui(ui), m_shots(std::move(screenshots)), m_step(firstStep), m_account(std::move(account)) {}

// Reports failure by returning false rather than throwing, which is what lets journey() chain
// steps. With m_step at 7 and the slug "inside", the picture is 07-inside.png, or
// 07-inside-failed.png if the body throws.
bool Tour::step(const QString& slug, const QString& title, const std::function<void()>& body) {
    const QString number = QStringLiteral("%1").arg(m_step, 2, 10, QLatin1Char('0'));
    // Counted before the body runs, so a failed step uses up its number too.
    ++m_step;
    try {
        body();
    } catch (const std::exception& failure) {
        // Taken at once, without waiting for transitions, so the picture shows the screen close to
        // the moment the body gave up.
        const QString shot = m_shots.filePath(QStringLiteral("%1-%2-failed.png").arg(number, slug));
        m_ui.screenshot(shot);
        say(QStringLiteral("step %1 %2: FAILED\n  %3\n  screenshot: %4")
                .arg(number, title, QString::fromUtf8(failure.what()), shot));
        return false;
    }
    const QString shot = m_shots.filePath(QStringLiteral("%1-%2.png").arg(number, slug));
    try {
        // The body has already passed here, so a timeout is swallowed and does not fail the step.
        m_ui.waitIdle(screenLimit);
    } catch (const std::exception&) {
        // A picture mid-transition still shows what the step saw.
    }
    // A step without its picture counts as failed even though its body passed.
    if (!m_ui.screenshot(shot)) {
        say(QStringLiteral("step %1 %2: FAILED\n  could not write %3").arg(number, title, shot));
        return false;
    }
    say(QStringLiteral("step %1 %2: ok  (%3)").arg(number, title, shot));
    return true;
}

// Returns right after the click without waiting for an outcome, because callers expect different
// ones: the today screen, or a refusal. type() replaces what a field holds, so this also works on
// a form still filled from an earlier attempt.
void Tour::signIn(const QString& password) {
    m_ui.type(Control::field(QStringLiteral("Email")), m_account.email, screenLimit);
    m_ui.type(Control::field(QStringLiteral("Password")), password, screenLimit);
    m_ui.click(Control::button(QStringLiteral("Sign in")), screenLimit);
}

void Tour::waitForToday() {
    m_ui.waitFor(Control::showing(QStringLiteral("Head Office")), screenLimit);
    m_ui.waitFor(Control::named(QStringLiteral("Attendance"), QAccessible::PageTab), screenLimit);
}

// Does not wait for the tab's content; the caller must wait for something that only the new tab
// shows.
void Tour::openTab(const QString& label) {
    m_ui.click(Control::named(label, QAccessible::PageTab), screenLimit);
}

// Checks both sides, so a ring showing both colours fails as well. If the ring's middle covers
// 10,000 pixels, at least 200 must be close to the wanted colour and at most 50 close to the
// other.
void Tour::expectRingColour(const QColor& colour, const QColor& other, const QString& colourName) {
    // The ring's middle: the state icon above the distance and the inside / outside line, all
    // drawn in or on the state colour.
    m_ui.waitIdle(screenLimit);
    // find() looks only once, so callers first wait for the result text. Either text will do here;
    // the colours alone decide.
    QQuickItem* line = m_ui.find(Control::showing(QStringLiteral("Inside geofence")));
    if (!line)
        line = m_ui.find(Control::showing(QStringLiteral("Outside")));
    if (!line)
        throw StepFailure("no distance check result on the ring");
    QQuickItem* ring = line->parentItem();
    // Each call grabs the window anew, so the two shares come from separate pictures. The waitIdle
    // above lets screen transitions end before either is taken.
    const double share = m_ui.colourShare(ring, colour);
    const double otherShare = m_ui.colourShare(ring, other);
    if (share < 0.02 || otherShare > 0.005)
        throw StepFailure(QStringLiteral("the ring is not %1: %2% of its middle has that colour, %3% the other state's")
                              .arg(colourName)
                              .arg(share * 100, 0, 'f', 1)
                              .arg(otherShare * 100, 0, 'f', 1)
                              .toStdString());
}

// The bodies capture by reference, which is sound because step() runs each one before it returns.
bool Tour::journey(const ServerLink& server) {
    const TourAccount& a = m_account;
    return step(QStringLiteral("signed-out"), QStringLiteral("start signed out"), [&] {
               m_ui.waitFor(Control::button(QStringLiteral("Sign in")), screenLimit);
               m_ui.waitFor(Control::link(QStringLiteral("Create an account")), screenLimit);
           })
        && step(QStringLiteral("sign-up"), QStringLiteral("fill in the sign-up form with company code DEMO"), [&] {
               m_ui.click(Control::link(QStringLiteral("Create an account")), screenLimit);
               // The sign-in screen has Email and Password fields too, so typing must wait until
               // the sign-up form's own button is there.
               m_ui.waitFor(Control::button(QStringLiteral("Create account")), screenLimit);
               m_ui.type(Control::field(QStringLiteral("Full name")), a.fullName, screenLimit);
               m_ui.type(Control::field(QStringLiteral("Email")), a.email, screenLimit);
               m_ui.type(Control::field(QStringLiteral("Phone (optional)")), a.phone, screenLimit);
               m_ui.type(Control::field(QStringLiteral("Company code (optional)")), a.companyCode, screenLimit);
               m_ui.type(Control::field(QStringLiteral("Password")), a.password, screenLimit);
           })
        && step(QStringLiteral("code-sent"), QStringLiteral("create the account; the code screen opens"), [&] {
               m_ui.click(Control::button(QStringLiteral("Create account")), screenLimit);
               m_ui.waitFor(Control::showing(QStringLiteral("We sent a 6-digit code to")), screenLimit);
               m_ui.waitFor(Control::showing(a.email), screenLimit);
               m_ui.waitFor(Control::button(QStringLiteral("Verify")), screenLimit);
           })
        && step(QStringLiteral("verified"), QStringLiteral("type the code the server sent and verify"), [&] {
               const QString code = server.waitForCode(a.email, screenLimit);
               m_ui.type(Control::field(QStringLiteral("Verification code")), code, screenLimit);
               m_ui.click(Control::button(QStringLiteral("Verify")), screenLimit);
               m_ui.waitFor(Control::showing(QStringLiteral("All set")), screenLimit);
               // Matched by its beginning, so the wording after it may vary.
               m_ui.waitFor(Control::showingPrefix(QStringLiteral("Email verified. Your account is pending admin approval")),
                            screenLimit);
           })
        && step(QStringLiteral("approved"), QStringLiteral("the administrator approves; back to sign-in"), [&] {
               m_ui.click(Control::button(QStringLiteral("OK")), screenLimit);
               // The alert has to be gone before Back can be reached behind it.
               m_ui.waitGone(Control::showing(QStringLiteral("All set")), screenLimit);
               // The approval must be in the database before the next step signs in, as a pending
               // account is refused.
               server.approve(a.email);
               m_ui.click(Control::button(QStringLiteral("Back")), screenLimit);
               m_ui.waitFor(Control::button(QStringLiteral("Sign in")), screenLimit);
           })
        && step(QStringLiteral("signed-in"), QStringLiteral("sign in; the office and the first, outside fix"), [&] {
               signIn(a.password);
               waitForToday();
               // Waits for the first position to be judged, since expectRingColour does not wait
               // for a result itself.
               m_ui.waitFor(Control::showing(QStringLiteral("Outside")), screenLimit);
               expectRingColour(Theme::warning(), Theme::success(), QStringLiteral("orange"));
               // waitFor asks only that the button is shown, not that it is enabled.
               m_ui.waitFor(Control::button(QStringLiteral("Check In")), screenLimit);
           })
        && step(QStringLiteral("inside"), QStringLiteral("refresh my location: inside, the ring turns green"), [&] {
               m_ui.click(Control::button(QStringLiteral("Refresh my location")), screenLimit);
               // The old "Outside" result can stay up until the new position is judged; checking
               // the colour earlier could measure the previous state.
               m_ui.waitFor(Control::showing(QStringLiteral("Inside geofence")), screenLimit);
               m_ui.waitFor(Control::showing(QStringLiteral("Nearest: Head Office · radius 150m")), screenLimit);
               expectRingColour(Theme::success(), Theme::warning(), QStringLiteral("green"));
               m_ui.waitFor(Control::button(QStringLiteral("Check In")), screenLimit);
           })
        && step(QStringLiteral("checked-in"), QStringLiteral("check in: the success banner"), [&] {
               m_ui.click(Control::button(QStringLiteral("Check In")), screenLimit);
               // The server's clock starts at 08:55 in the office's zone: on time.
               m_ui.waitFor(Control::showing(QStringLiteral("Checked in at Head Office · ON_TIME")), punchLimit);
           })
        && step(QStringLiteral("check-out-offered"), QStringLiteral("the button now offers Check Out"), [&] {
               // waitFor would accept a disabled button, so the condition tests isEnabled()
               // itself. It looks the button up on every round, in case the screen has rebuilt it.
               m_ui.waitUntil([&] {
                   QQuickItem* button = m_ui.find(Control::button(QStringLiteral("Check Out")));
                   return button && button->isEnabled();
               }, punchLimit, QStringLiteral("an enabled \"Check Out\" button"));
           })
        && step(QStringLiteral("checked-out"), QStringLiteral("check out: the completion notice"), [&] {
               // The server refuses a second punch within a minute of the first; its clock moves on.
               server.advanceClock(61);
               // 61 seconds is one more than the minute the server insists on, so the punch is
               // accepted however quickly the tour got here.
               m_ui.click(Control::button(QStringLiteral("Check Out")), screenLimit);
               m_ui.waitFor(Control::showingPrefix(QStringLiteral("Checked out · worked ")), punchLimit);
               m_ui.waitFor(Control::showing(QStringLiteral("Attendance complete for today")), punchLimit);
           })
        && step(QStringLiteral("history"), QStringLiteral("today's record in History"), [&] {
               openTab(QStringLiteral("History"));
               // Built from this machine's date and default locale, in English for example "Mon, 3
               // Mar 2025". The server's pinned clock must therefore stand on the same day.
               m_ui.waitFor(Control::showing(QLocale().toString(QDate::currentDate(), QStringLiteral("ddd, d MMM yyyy"))),
                            screenLimit);
           })
        && step(QStringLiteral("summary"), QStringLiteral("one present day in Summary"), [&] {
               openTab(QStringLiteral("Summary"));
               // The whole name has to match, so "Present: 10" would not pass. The account is new,
               // which makes one the right count.
               m_ui.waitFor(Control::named(QStringLiteral("Present: 1")), screenLimit);
           })
        && step(QStringLiteral("password-changed"), QStringLiteral("change the password"), [&] {
               openTab(QStringLiteral("Profile"));
               m_ui.click(Control::button(QStringLiteral("Change password")), screenLimit);
               m_ui.type(Control::field(QStringLiteral("Current password")), a.password, screenLimit);
               m_ui.type(Control::field(QStringLiteral("New password")), a.newPassword, screenLimit);
               m_ui.click(Control::button(QStringLiteral("Update password")), screenLimit);
               m_ui.waitFor(Control::showing(QStringLiteral("Password changed")), screenLimit);
           })
        && step(QStringLiteral("signed-out-again"), QStringLiteral("sign out"), [&] {
               // Closes the alert that the previous step left open.
               m_ui.click(Control::button(QStringLiteral("OK")), screenLimit);
               m_ui.waitGone(Control::showing(QStringLiteral("Password changed")), screenLimit);
               m_ui.click(Control::button(QStringLiteral("Sign out")), screenLimit);
               // Both buttons are called "Sign out", so the question must be showing before the
               // second click; otherwise that click could land on the profile's button again.
               m_ui.waitFor(Control::showing(QStringLiteral("Sign out of Orvane?")), screenLimit);
               // The confirmation's destructive action is in front of the profile's own button.
               m_ui.click(Control::button(QStringLiteral("Sign out")), screenLimit);
               m_ui.waitFor(Control::button(QStringLiteral("Sign in")), screenLimit);
           })
        && step(QStringLiteral("signed-in-new-password"), QStringLiteral("the old password is refused, the new one signs in"), [&] {
               signIn(a.password);
               // Only the role is given, so any notification on show counts as the refusal,
               // whatever its wording.
               m_ui.waitFor(Control{{}, QAccessible::Notification, {}, false}, screenLimit);
               // Still being on the sign-in screen shows that the old password opened no session.
               m_ui.waitFor(Control::button(QStringLiteral("Sign in")), screenLimit);
               signIn(a.newPassword);
               waitForToday();
           });
}

bool Tour::restored() {
    return step(QStringLiteral("restored"), QStringLiteral("start again: the session comes back without signing in"), [&] {
        m_ui.waitUntil([&] {
            // Throwing from the condition ends the wait at once instead of running into the limit.
            // A sign-in screen caught at any look is a failure, even if the office would have
            // followed.
            if (m_ui.find(Control::button(QStringLiteral("Sign in"))))
                throw StepFailure(QStringLiteral("the sign-in screen showed instead of the restored session: %1")
                                      .arg(m_ui.describeScreen())
                                      .toStdString());
            return m_ui.find(Control::showing(QStringLiteral("Head Office"))) != nullptr;
        }, screenLimit, QStringLiteral("the office on the today screen"));
        // The office is already there at this point; this adds the wait for the tab bar.
        waitForToday();
    });
}
