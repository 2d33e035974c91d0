// Numbers the server may send as numeric strings. Parsing never fails loudly, takes the whole text or
// nothing, and a number it reads, printed back in full precision, reads as the same number.
#include "fuzzcheck.h"

#include "jsoncodec.h"
#include "lenientdouble.h"

#include <QJsonArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<double> number = LenientDouble::parseNumber(text);

    // The decoder reads a string member the same way, and never throws.
    const LenientDouble decoded = decodeValue<LenientDouble>(QJsonValue(text), QStringLiteral("d"));
    FUZZ_CHECK(decoded.value.has_value() == number.has_value(), text);
    if (!number)
        return 0;
    FUZZ_CHECK(!text.isEmpty() && !text.front().isSpace(), text);
    if (std::isnan(*number)) {
        FUZZ_CHECK(std::isnan(*decoded.value), text);
        return 0;
    }
    FUZZ_CHECK(std::memcmp(&*decoded.value, &*number, sizeof(double)) == 0, text);
    const QString printed = QString::number(*number, 'g', 17);
    const std::optional<double> again = LenientDouble::parseNumber(printed);
    FUZZ_CHECK(again && *again == *number, text + QStringLiteral(" -> ") + printed);
    // As a JSON number the finite ones survive the trip through the parser too.
    if (std::isfinite(*number)) {
        const LenientDouble viaJson = decodeValue<LenientDouble>(QJsonValue(*number), QStringLiteral("d"));
        FUZZ_CHECK(viaJson.value && *viaJson.value == *number, text);
    }
    return 0;
}
