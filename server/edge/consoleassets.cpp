/*
 * Answers console lookups from memory: the first call loads the whole resource tree into a hash
 * keyed by relative path, and later calls only search it. The hash is a const local static, so its
 * initialisation is thread-safe and the returned pointers stay valid until static destruction.
 */
#include "consoleassets.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QHash>

namespace {
QByteArray contentTypeOf(const QString& name) {
    static const QList<std::pair<QString, QByteArray>> types{
        {QStringLiteral(".html"), "text/html; charset=utf-8"},
        {QStringLiteral(".css"), "text/css; charset=utf-8"},
        {QStringLiteral(".js"), "text/javascript; charset=utf-8"},
        {QStringLiteral(".svg"), "image/svg+xml"},
        {QStringLiteral(".png"), "image/png"},
        {QStringLiteral(".txt"), "text/plain; charset=utf-8"},
    };
    // The match is case-sensitive: "app.JS" gets the fallback type, and under the nosniff header a
    // browser will not run it as a script.
    for (const auto& [suffix, type] : types)
        if (name.endsWith(suffix))
            return type;
    return "application/octet-stream";
}

// Read once, on first use: the files cannot change while the server runs.
QHash<QString, ConsoleAsset> loadAssets() {
    QHash<QString, ConsoleAsset> assets;
    const QString root = QStringLiteral(":/console/");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ConsoleAsset asset;
        asset.body = file.readAll();
        asset.contentType = contentTypeOf(path);
        // The quotes belong to the ETag syntax; 32 hex digits keep 128 bits of the hash.
        asset.etag =
            '"' + QCryptographicHash::hash(asset.body, QCryptographicHash::Sha256).toHex().left(32) + '"';
        // Dropping the root turns ":/console/js/app.js" into the key "js/app.js".
        assets.insert(path.mid(root.size()), std::move(asset));
    }
    return assets;
}
} // namespace

const ConsoleAsset* consoleAsset(const QString& path) {
    static const QHash<QString, ConsoleAsset> assets = loadAssets();
    // Only exact keys match, so a directory name or "../" finds nothing.
    const auto found = assets.constFind(path.isEmpty() ? QStringLiteral("index.html") : path);
    return found == assets.cend() ? nullptr : &*found;
}

const QList<std::pair<QByteArray, QByteArray>>& consoleSecurityHeaders() {
    static const QList<std::pair<QByteArray, QByteArray>> headers{
        {"Content-Security-Policy",
         "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}
