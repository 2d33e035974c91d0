#include "todayhandoff.h"

#include "apiclient.h"

using namespace Qt::StringLiterals;

namespace {

struct Slot {
    const APIClient* api = nullptr;
    TokenStore::Generation generation = 0;
    std::optional<TodayHandoff::Answer> answer;
};

// Main thread only, like every store.
Slot& slot() {
    static Slot held;
    return held;
}

} // namespace

void TodayHandoff::ask(APIClient& api, TokenStore::Generation generation) {
    // A dropped task runs to its end and frees itself; its answer goes nowhere.
    slot() = Slot{&api, generation,
                  api.send<std::optional<TodayResponse>>(u"attendance/today"_s, u"GET"_s, {}, std::nullopt,
                                                         APIClient::Auth::bearer)};
}

std::optional<TodayHandoff::Answer> TodayHandoff::take(const APIClient& api,
                                                       TokenStore::Generation generation) {
    Slot& held = slot();
    if (!held.answer || held.api != &api || held.generation != generation)
        return std::nullopt;
    std::optional<Answer> answer = std::move(held.answer);
    held = Slot{};
    return answer;
}

void TodayHandoff::drop() {
    slot() = Slot{};
}
