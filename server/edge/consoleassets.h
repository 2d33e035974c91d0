#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The administrators' console: its files, compiled into the server as Qt resources under
// :/console/, served below /admin/.
struct ConsoleAsset {
    QByteArray body;
    QByteArray contentType;
    QByteArray etag; // quoted, from the content
};

// The asset at `path` below /admin/ ("" is the page itself), or null.
const ConsoleAsset* consoleAsset(const QString& path);

// Sent with every answer the console gets, its files and its API alike.
const QList<std::pair<QByteArray, QByteArray>>& consoleSecurityHeaders();
