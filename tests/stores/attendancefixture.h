#pragma once

#include "apiclient.h"
#include "attendancestore.h"
#include "fixtureserver.h"
#include "locationmanager.h"
#include "memorysecretstore.h"
#include "scriptedpositionplatform.h"
#include "storetestsupport.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

// A store over the real client and a scripted server, with a signed-in token, and a location
// manager over the scripted platform (permission granted, answering nothing until told).
struct AttendanceFixture {
    FixtureServer server;
    MemorySecretStore secrets;
    TokenStore tokens{secrets};
    APIClient api{server.baseURL(), tokens};
    std::unique_ptr<AttendanceStore> store = std::make_unique<AttendanceStore>(api);
    ScriptedPositionPlatform* platform = nullptr;
    std::unique_ptr<LocationManager> location;

    AttendanceFixture() {
        storeToken(tokens, TokenStore::accessToken, QStringLiteral("signed-in"));
        auto scripted = std::make_unique<ScriptedPositionPlatform>(AuthorizationStatus::authorizedWhenInUse);
        platform = scripted.get();
        location = std::make_unique<LocationManager>(std::move(scripted));
    }

    // Runs one store operation to its end.
    bool run(QCoro::Task<void> task) {
        auto outcome = TaskOutcome<void>::start(std::move(task));
        return outcome->waitDone() && outcome->succeeded();
    }

    QString bannerText() const { return store->banner() ? store->banner()->text : QString(); }
};

// Writes down every banner the store shows, in order, as "kind: text".
class BannerLog : public QObject {
public:
    explicit BannerLog(AttendanceStore& store) {
        connect(&store, &AttendanceStore::bannerChanged, this, [this, &store] {
            const auto& banner = store.banner();
            entries.append(!banner ? QStringLiteral("none")
                                   : QStringLiteral("%1: %2").arg(kindName(banner->kind), banner->text));
        });
    }
    static QString kindName(AttendanceStore::Banner::Kind kind) {
        switch (kind) {
        case AttendanceStore::Banner::success:
            return QStringLiteral("success");
        case AttendanceStore::Banner::error:
            return QStringLiteral("error");
        case AttendanceStore::Banner::info:
            return QStringLiteral("info");
        }
        return {};
    }
    QStringList entries;
};
