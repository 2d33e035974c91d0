#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QStringView>
#include <QUtf8StringView>

// A text's code units widened to char16_t, however the text is stored. Enough for the ASCII-only
// grammars of dates and numbers: every byte of a UTF-8 sequence is 0x80 or above, so a non-ASCII
// character is refused wherever it stands, in bytes as in UTF-16.
template <class Unit> struct CodeUnits {
    const Unit* data;
    qsizetype length;
    qsizetype size() const { return length; }
    char16_t operator[](qsizetype i) const { return char16_t(data[i]); }
};

inline CodeUnits<char16_t> codeUnits(QStringView s) {
    return {s.utf16(), s.size()};
}
inline CodeUnits<uchar> codeUnits(QLatin1StringView s) {
    return {reinterpret_cast<const uchar*>(s.data()), s.size()};
}
inline CodeUnits<uchar> codeUnits(q_no_char8_t::QUtf8StringView s) {
    return {reinterpret_cast<const uchar*>(s.data()), s.size()};
}

// Calls f with the code units of `text`.
template <class F> decltype(auto) visitCodeUnits(QAnyStringView text, F&& f) {
    return text.visit([&](auto s) { return f(codeUnits(s)); });
}
