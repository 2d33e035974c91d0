#pragma once

#include "todayresponse.h"
#include "tokenstore.h"

#include <QCoroTask>

#include <optional>

class APIClient;

// Today's state asked for at start-up beside the session check, so the today screen need not
// ask again once the session is shown. It belongs to one client and one session generation and
// is handed out once, to the first store of that session that loads today; nothing else can
// reach it, so an answer of a session that did not come about is never shown.
class TodayHandoff {
public:
    using Answer = QCoro::Task<std::optional<TodayResponse>>;

    // Sends GET attendance/today now, replacing whatever was asked for before.
    static void ask(APIClient& api, TokenStore::Generation generation);
    // The answer asked for through `api` under `generation`, once; none otherwise.
    static std::optional<Answer> take(const APIClient& api, TokenStore::Generation generation);
    // Drops what was asked for: its session was refused or ended.
    static void drop();
};
