#pragma once

#include <QByteArray>
#include <QStringList>

// One CSV record (RFC 4180: comma-separated, CRLF-terminated, UTF-8; a field with a comma, a
// quote or a line break is quoted, its quotes doubled). A field that begins with = + - @, a tab
// or a carriage return gets a leading ' first, so that a spreadsheet opening the file shows it
// as text instead of running it as a formula.
QByteArray csvRecord(const QStringList& fields);
