// One punch: from the tap on the today screen's button to the first frame of the refreshed today
// screen, against the same work done raw with the same client and the same scripted platform: a
// fix, POST attendance/punch, GET attendance/today, a fix, GET attendance/distance. Each round
// is a fresh process with its own server, whose demo employee has an empty day: one of the two
// punches is the check-in, the other the check-out, and the rounds alternate which goes first.
//
//   punch [--runs N]     prints "punch ratio X.XX"

#include "apiclient.h"
#include "attendancestore.h"
#include "authstore.h"
#include "deviceidentity.h"
#include "distanceresponse.h"
#include "locationmanager.h"
#include "memorysecretstore.h"
#include "punchresponse.h"
#include "serverprocess.h"
#include "scriptedpositionplatform.h"
#include "todayresponse.h"
#include "tokenaccess.h"
#include "tokenstore.h"
#include "vantrelapp.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char timesLine[] = "punch-times";
// The demo office: every fix lands inside it.
constexpr double officeLatitude = 52.3731, officeLongitude = 4.8922;

void say(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

const QQuickItem* shownItem(const QQuickItem* item, const QString& name) {
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (const QQuickItem* child : children) {
        if (const QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// How long each side sits idle before it is timed. The tap waits for the frames of the screen
// coming in to end; the raw work waits as long, since the first requests after a pause answer
// slower than those right after other work (here: the admin command that steps the clock).
constexpr int idleBeforeTiming = 300;

// Spins the event loop until `done` holds; false when it did not within 15 s.
template <class Done> bool spinUntil(Done done) {
    QDeadlineTimer deadline(15000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Sets `done` to the time on `clock` at which the last answer was decoded.
QCoro::Task<void> rawPunch(APIClient* api, LocationManager* location, const QElapsedTimer* clock,
                           std::shared_ptr<std::optional<double>> done) {
    const Position fix = co_await location->currentFix(LocationManager::standardTimeout);
    const QJsonObject body{{u"lat"_s, fix.latitude},
                           {u"lng"_s, fix.longitude},
                           {u"accuracy"_s, fix.horizontalAccuracy},
                           {u"deviceId"_s, currentDeviceId()},
                           {u"isMockLocation"_s, false}};
    co_await api->send<PunchResponse>(u"attendance/punch"_s, u"POST"_s, {}, body, APIClient::Auth::bearer);
    co_await api->send<std::optional<TodayResponse>>(u"attendance/today"_s, u"GET"_s, {}, std::nullopt,
                                                     APIClient::Auth::bearer);
    const Position again = co_await location->currentFix(LocationManager::standardTimeout);
    APIClient::Query query;
    query.append({u"lat"_s, AttendanceStore::coordinateText(again.latitude)});
    query.append({u"lng"_s, AttendanceStore::coordinateText(again.longitude)});
    co_await api->send<std::optional<DistanceResponse>>(u"attendance/distance"_s, u"GET"_s, std::move(query),
                                                        std::nullopt, APIClient::Auth::bearer);
    *done = clock->nsecsElapsed() / 1e6;
}

// A punch far from the office, which the server refuses: the first punch either side makes (a
// cold server route, the device id) is then not part of any timed one.
QCoro::Task<void> refusedPunch(APIClient* api, std::shared_ptr<bool> done) {
    QJsonObject body;
    body.insert(u"lat"_s, 0.0);
    body.insert(u"lng"_s, 0.0);
    body.insert(u"accuracy"_s, 5.0);
    body.insert(u"deviceId"_s, currentDeviceId());
    body.insert(u"isMockLocation"_s, false);
    try {
        co_await api->send<PunchResponse>(u"attendance/punch"_s, u"POST"_s, {}, body,
                                          APIClient::Auth::bearer);
    } catch (const std::exception&) {
    }
    *done = true;
}

// The raw work, timed; absent when it failed.
std::optional<double> timeRaw(APIClient& api) {
    LocationManager location;
    QTest::qWait(idleBeforeTiming);
    auto done = std::make_shared<std::optional<double>>();
    QElapsedTimer clock;
    clock.start();
    auto task = rawPunch(&api, &location, &clock, done);
    if (!spinUntil([&] { return done->has_value() || task.isReady(); }))
        return std::nullopt;
    return *done;
}

struct TodayScreen {
    AttendanceStore* store = nullptr;
    const QQuickItem* button = nullptr;
};

// The today screen at rest: office, distance and the punch button shown, nothing in flight.
TodayScreen settledToday(QQuickWindow* window) {
    TodayScreen screen;
    spinUntil([&] {
        const QQuickItem* root = window->contentItem();
        const QQuickItem* rootView = shownItem(root, u"rootView"_s);
        const QQuickItem* tabs = shownItem(root, u"mainTabView"_s);
        const QQuickItem* distance = shownItem(root, u"distanceText"_s);
        screen.button = shownItem(root, u"punchButton"_s);
        screen.store = tabs ? tabs->property("attendance").value<AttendanceStore*>() : nullptr;
        // The switch to the tabs takes no taps until it has ended.
        return rootView && !rootView->property("busy").toBool() && screen.store && screen.button &&
               distance && !distance->property("text").toString().isEmpty() && screen.store->today() &&
               !screen.store->loadingToday() && !screen.store->checkingDistance() &&
               !screen.store->punching();
    });
    if (!screen.store || !screen.button)
        return {};
    // A user scrolls the button into view before tapping it.
    for (QQuickItem* parent = screen.button->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable"))
            continue;
        const QRectF rect = screen.button->mapRectToItem(
            parent, QRectF(0, 0, screen.button->width(), screen.button->height()));
        if (rect.top() >= 0 && rect.bottom() <= parent->height())
            continue;
        const double originY = parent->property("originY").toDouble();
        const double maxY =
            originY + std::max(0.0, parent->property("contentHeight").toDouble() - parent->height());
        const double contentY = parent->property("contentY").toDouble();
        parent->setProperty("contentY",
                            std::clamp(contentY + rect.center().y() - parent->height() / 2, originY, maxY));
    }
    QTest::qWait(idleBeforeTiming);
    return screen;
}

struct Tap {
    double ms = 0;
    int frames = 0; // drawn from the tap to the refreshed screen, that one included
};

// The tap on the punch button to the first frame after the store has settled; absent when the
// punch did not go through.
std::optional<Tap> timeTap(QQuickWindow* window) {
    const TodayScreen screen = settledToday(window);
    if (!screen.store)
        return std::nullopt;
    const QPoint point =
        screen.button->mapToScene(QPointF(screen.button->width() / 2, screen.button->height() / 2)).toPoint();
    QElapsedTimer clock;
    bool started = false, settled = false;
    // Read when the frame is swapped: the event loop may go on to other work before it looks.
    std::optional<double> framed;
    int frames = 0;
    const auto onPunching = QObject::connect(screen.store, &AttendanceStore::punchingChanged, [&] {
        if (screen.store->punching())
            started = true;
        else if (started)
            settled = true;
    });
    const auto onFrame =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            if (framed)
                return;
            ++frames;
            if (settled)
                framed = clock.nsecsElapsed() / 1e6;
        });
    clock.start();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
    const bool ended = spinUntil([&] { return framed.has_value(); });
    QObject::disconnect(onPunching);
    QObject::disconnect(onFrame);
    const auto& banner = screen.store->banner();
    if (!ended || !banner || banner->kind != AttendanceBanner::success)
        return std::nullopt;
    return Tap{*framed, frames};
}

// One frame of the settled today screen drawn again with nothing changed: what each frame of the
// tap costs at the least.
std::optional<double> timeFrame(QQuickWindow* window) {
    if (!settledToday(window).store)
        return std::nullopt;
    QElapsedTimer clock;
    std::optional<double> framed;
    const auto onFrame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (!framed)
            framed = clock.nsecsElapsed() / 1e6;
    });
    clock.start();
    window->update();
    spinUntil([&] { return framed.has_value(); });
    QObject::disconnect(onFrame);
    return framed;
}

// Child: one round against a fresh server; prints "punch-times APP RAW FRAME FRAMES".
int round(bool tapFirst) {
    // On a clock of its own, so the round can step over the server's minute between two punches.
    ServerProcess server({u"--demo"_s, u"--now"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                           ServerProcess::Storage::file);
    if (!server.start()) {
        say(u"the server did not start: "_s + server.errorString());
        return 1;
    }
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    APIClient api(server.baseURL(), tokens);
    APIClient::installShared(&api);
    LocationManager::setPlatformFactory([] {
        auto platform = std::make_unique<ScriptedPositionPlatform>(AuthorizationStatus::authorizedWhenInUse);
        platform->answerRequestsWith(
            ScriptedPositionPlatform::position(officeLatitude, officeLongitude, 5.0));
        return std::unique_ptr<PositionPlatform>(std::move(platform));
    });
    {
        AuthStore signIn(api);
        settled(signIn.login(u"demo@orvane.test"_s, u"Demo-1234"_s));
    }

    {
        auto done = std::make_shared<bool>(false);
        auto task = refusedPunch(&api, done);
        spinUntil([&] { return *done; });
    }

    std::optional<Tap> tap;
    std::optional<double> raw, frame;
    {
        VantrelApp app;
        bool loaded = false;
        QQuickWindow* window = nullptr;
        app.start([&](QQuickWindow* created) {
            window = created;
            loaded = true;
        });
        if (!spinUntil([&] { return loaded; }) || !window)
            return 1;
        if (tapFirst) {
            frame = timeFrame(window);
            tap = timeTap(window);
            if (!server.advanceClock(61))
                return 1;
            raw = timeRaw(api);
        } else {
            // The app's start-up is over before the raw work is timed.
            settledToday(window);
            raw = timeRaw(api);
            if (!server.advanceClock(61))
                return 1;
            // The screen learns of the raw check-in as a user would: by reloading.
            const TodayScreen screen = settledToday(window);
            if (screen.store) {
                settled(screen.store->loadToday());
                frame = timeFrame(window);
                tap = timeTap(window);
            }
        }
    }
    LocationManager::setPlatformFactory({});
    APIClient::installShared(nullptr);
    if (!tap || !raw || !frame) {
        say(u"a punch round did not go through (tap %1, raw %2, frame %3)"_s.arg(
            tap ? u"timed"_s : u"failed"_s, raw ? u"timed"_s : u"failed"_s, frame ? u"timed"_s : u"failed"_s));
        return 1;
    }
    std::printf("%s %.3f %.3f %.3f %d\n", timesLine, tap->ms, *raw, *frame, tap->frames);
    std::fflush(stdout);
    return 0;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int measure(int runs) {
    QList<double> taps, raws, frames, frameCounts;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QSG_RENDER_LOOP"_s, u"basic"_s);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {i % 2 ? u"--raw-first"_s : u"--tap-first"_s});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished(2000);
        }
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf(timesLine);
        const QList<QByteArray> fields =
            at < 0 ? QList<QByteArray>{} : out.mid(at).split('\n').first().split(' ');
        if (child.exitCode() != 0 || fields.size() != 5) {
            say(u"a punch round failed: "_s +
                QString::fromUtf8(out + child.readAllStandardError()).trimmed());
            return 1;
        }
        taps << fields[1].toDouble();
        raws << fields[2].toDouble();
        frames << fields[3].toDouble();
        frameCounts << fields[4].toDouble();
    }
    const double tapMs = median(taps), rawMs = median(raws);
    say(u"punch raw fix, punch, today, fix, distance: median %1 ms over %2 runs"_s.arg(rawMs, 0, 'f', 2)
            .arg(runs));
    say(u"punch tap to the refreshed today screen: median %1 ms over %2 runs"_s.arg(tapMs, 0, 'f', 2)
            .arg(runs));
    // What the tap costs beyond the raw work, at the least: the frames it draws.
    say(u"punch frames drawn from the tap to the refreshed screen: median %1; one frame of the today "
        u"screen redrawn: median %2 ms"_s.arg(median(frameCounts), 0, 'f', 0)
            .arg(median(frames), 0, 'f', 2));
    say(u"punch ratio %1"_s.arg(tapMs / rawMs, 0, 'f', 2));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    VantrelApp::prepareProcess(VantrelApp::QtMessages::kept);
    QGuiApplication app(argc, argv);

    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption runsOption(u"runs"_s, u"Rounds, each a fresh process and server."_s, u"N"_s,
                                        u"15"_s);
    const QCommandLineOption tapFirstOption(u"tap-first"_s,
                                            u"(child) the tap checks in, the raw work checks out"_s);
    const QCommandLineOption rawFirstOption(u"raw-first"_s,
                                            u"(child) the raw work checks in, the tap checks out"_s);
    cli.addOptions({runsOption, tapFirstOption, rawFirstOption});
    cli.process(app);

    if (cli.isSet(tapFirstOption) || cli.isSet(rawFirstOption))
        return round(cli.isSet(tapFirstOption));
    return measure(std::max(1, cli.value(runsOption).toInt()));
}
