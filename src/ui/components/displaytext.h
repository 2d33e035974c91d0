#pragma once

#include <QString>
#include <QStringView>

// Every string from the server or the user reaches the screen through this: a text of
// hundreds of thousands of characters takes the UI thread a minute to lay out, and no row or
// badge has room for more than a few lines anyway.
inline constexpr qsizetype maxDisplayLength = 200;

// `text` when it has at most maxDisplayLength characters; otherwise its first
// maxDisplayLength - 1 characters and "…" (never splitting a surrogate pair).
QString displayText(QStringView text);
