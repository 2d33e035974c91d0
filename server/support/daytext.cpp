#include "daytext.h"

namespace {
void putDigits(char16_t*& out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

int digitAt(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    return c >= u'0' && c <= u'9' ? c - u'0' : -1;
}

// Two digits at `i`, or -1.
int twoDigits(QStringView text, qsizetype i) {
    const int tens = digitAt(text, i);
    const int ones = digitAt(text, i + 1);
    return tens < 0 || ones < 0 ? -1 : tens * 10 + ones;
}
} // namespace

QString dayText(const QDate& day) {
    // Years before 1 or past 9999 take a sign or a fifth digit: Qt writes those its own way.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return day.toString(u"yyyy-MM-dd");
    QString text(10, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    putDigits(out, day.year(), 4);
    *out++ = u'-';
    putDigits(out, day.month(), 2);
    *out++ = u'-';
    putDigits(out, day.day(), 2);
    return text;
}

QString timeOfDayText(const QTime& time) {
    if (!time.isValid())
        return {};
    QString text(8, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    putDigits(out, time.hour(), 2);
    *out++ = u':';
    putDigits(out, time.minute(), 2);
    *out++ = u':';
    putDigits(out, time.second(), 2);
    return text;
}

QTime timeOfDayFromText(QStringView text) {
    if (text.size() == 8 && text[2] == u':' && text[5] == u':') {
        const int hour = twoDigits(text, 0);
        const int minute = twoDigits(text, 3);
        const int second = twoDigits(text, 6);
        if (hour >= 0 && minute >= 0 && second >= 0)
            return QTime(hour, minute, second); // invalid when out of range, as Qt's parse is
    }
    // Anything else (a short hour, spaces, another form) is read as Qt reads it.
    return QTime::fromString(text.toString(), QStringLiteral("HH:mm:ss"));
}
