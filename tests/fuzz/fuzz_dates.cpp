// Internet date-times as answers carry them. A text that parses prints back, in the app's own form,
// to a text that parses to the same instant and prints the same again.
#include "fuzzcheck.h"

#include "rfc3339.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Answers arrive as UTF-8 inside JSON strings; Latin-1 reaches the same checks byte by byte.
    for (const QString& text : {QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)),
                                QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size))}) {
        const std::optional<QDateTime> parsed = parseInternetDateTime(text);
        if (!parsed)
            continue;
        FUZZ_CHECK(parsed->isValid(), text);
        FUZZ_CHECK(parsed->timeSpec() == Qt::UTC, text);
        const QString printed = formatInternetDateTime(*parsed);
        const std::optional<QDateTime> again = parseInternetDateTime(printed);
        FUZZ_CHECK(again.has_value(), text + QStringLiteral(" -> ") + printed);
        FUZZ_CHECK(again->toMSecsSinceEpoch() == parsed->toMSecsSinceEpoch(),
                   text + QStringLiteral(" -> ") + printed);
        FUZZ_CHECK(formatInternetDateTime(*again) == printed, text + QStringLiteral(" -> ") + printed);
    }
    return 0;
}
