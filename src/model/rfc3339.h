#pragma once

#include <QAnyStringView>
#include <QDateTime>
#include <QString>

#include <optional>

// Internet date-times, exactly two forms: yyyy-MM-ddTHH:mm:ss.fraction and yyyy-MM-ddTHH:mm:ss, each
// followed by "Z" or a "+hh:mm"/"-hh:mm" offset. Anything else (no zone, a space for "T", lower case
// letters, a date alone, a leap second, an offset that moves the instant outside the years 0000 to
// 9999 in UTC) is rejected. The result is in UTC; fraction digits beyond milliseconds are truncated.
std::optional<QDateTime> parseInternetDateTime(QAnyStringView text);

// UTC with milliseconds and "Z", e.g. 2025-03-14T09:05:00.123Z. Empty for an invalid date-time.
QString formatInternetDateTime(const QDateTime& dateTime);
