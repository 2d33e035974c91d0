#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A broken property stops the run the way a crash does, so libFuzzer keeps the input and the
// replay fails.
[[noreturn]] inline void fuzzFail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "broken property: %s %s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            fuzzFail(#condition, detail);                                                                    \
    } while (false)
