#pragma once

#include <QColor>
#include <QString>

// The one way a server status code is shown: its colour and its text.
// Exact, case-sensitive matching; unknown codes are legal and shown muted.
QColor statusColor(const QString& code);
QString statusLabel(const QString& code);
