/*
 * Reads a number that may arrive as a JSON number or as text, leaving the value absent instead of
 * throwing when it is neither. Numbers are taken directly and strings go through parseNumber,
 * which accepts a text only if strtod consumes all of it.
 */
#include "lenientdouble.h"

#include "codeunits.h"
#include "jsoncodec.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {
// Created once and kept, so that the decimal separator is a dot whatever locale the process has
// set.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}
} // namespace

std::optional<double> LenientDouble::parseNumber(QAnyStringView text) {
    return visitCodeUnits(text, [](const auto& s) -> std::optional<double> {
        if (s.size() == 0)
            return std::nullopt;
        // strtod would skip leading whitespace by itself, so " 5" has to be refused before the
        // call.
        switch (s[0]) {
        case u' ': case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case u'\0':
            return std::nullopt;
        default:
            break;
        }
        // strtod reads bytes; a NUL or a non-ASCII character cannot be part of a number, so it would
        // be left over.
        std::string bytes;
        bytes.reserve(size_t(s.size()));
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == 0 || s[i] > 0x7f)
                return std::nullopt;
            bytes.push_back(char(s[i]));
        }
        char* end = nullptr;
        const double value = strtod_l(bytes.c_str(), &end, cLocale());
        // The first test catches text with no number at all, such as "abc"; the second catches a
        // remainder, as in "12px".
        if (end == bytes.c_str() || *end != '\0')
            return std::nullopt;
        return value;
    });
}

LenientDouble LenientDouble::fromJson(const QJsonValue& v, const QString&) {
    return decodeValue<LenientDouble>(v, QString());
}

LenientDouble LenientDouble::decode(const JsonValueView& v) {
    if (v.isDouble() || v.isInteger())
        return {v.toDouble()};
    if (v.isString())
        return {parseNumber(v.stringView())};
    return {};
}

QJsonValue LenientDouble::toJson() const {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
