#pragma once

#include <QString>
#include <QStringList>

// The server refuses a request with a list of problems, each naming its field first
// ("newPassword must be at least 8 characters", "newPassword must contain a digit"). Shown as
// one sentence per field, in the server's words and in the server's order:
// "newPassword must be at least 8 characters and must contain a digit." A problem that does not
// start with a field name (a lower-case word, as the server spells its fields) is a sentence
// of its own.
QString problemSentences(const QStringList& problems);
