#pragma once

#include <QString>
#include <QStringView>

// Every string from the server or the user reaches the screen through this: a text of
// hundreds of thousands of characters takes the UI thread a minute to lay out, and no row or
// badge has room for more than a few lines anyway.
inline constexpr qsizetype maxDisplayLength = 200;

// `text` without its bidirectional formatting characters (embeddings, overrides, isolates and the
// direction marks: a U+202E in a name would reverse the line it is shown in, and everything after
// it), then, when it has more than maxDisplayLength characters, its first maxDisplayLength - 1 and
// "…" (never splitting a surrogate pair).
QString displayText(QStringView text);
