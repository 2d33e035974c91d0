/*
 * Serves icons to Qt Quick by id. requestImage() splits the id into symbol and colour, render()
 * has tintedSvg() look the symbol up in a table read from the resources and recolour its SVG, and
 * the result is rasterised. Apart from that table, which is loaded on first use and then shared,
 * nothing is cached: each request reads and draws the SVG anew.
 */
#include "iconprovider.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QHash<QString, QString>& symbolTable() {
    // Filled once, on first use. If the list cannot be opened, the empty table stays for the life
    // of the process and every symbol is unknown.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        QFile file(QStringLiteral(":/orvane/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return t;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QStringList parts = line.split(u'\t', Qt::SkipEmptyParts);
            // A line counts only with exactly two tab-separated parts, symbol and file name. For a
            // repeated symbol the later line wins.
            if (parts.size() == 2)
                t.insert(parts[0], QStringLiteral(":/orvane/icons/tabler/") + parts[1]);
        }
        return t;
    }();
    return table;
}

} // namespace

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString IconProvider::fileFor(const QString& symbol) {
    return symbolTable().value(symbol);
}

QByteArray IconProvider::tintedSvg(const QString& symbol, const QColor& colour) {
    const QString path = fileFor(symbol);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // HexRgb writes #rrggbb without alpha, so opacity has to be applied after drawing, as render()
    // does.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    return svg;
}

QImage IconProvider::render(const QString& symbol, const QColor& colour, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(tintedSvg(symbol, colour));
    // An unknown symbol arrives here as empty SVG data, and the caller gets a fully transparent
    // image of the right size.
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Fades the finished picture as a whole, so overlapping shapes do not show through one another
    // as they would if each were drawn translucent.
    if (colour.alphaF() < 1.0) {
        QImage faded(size, QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(colour.alphaF());
        p.drawImage(0, 0, image);
        p.end();
        return faded;
    }
    return image;
}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The last slash separates the colour, so a symbol name may itself contain slashes.
    const qsizetype slash = id.lastIndexOf(u'/');
    const QString symbol = slash < 0 ? id : id.left(slash);
    // Eight digits are read as alpha first: "80ffffff" is white at about half opacity. A missing
    // or unreadable colour becomes white.
    QColor colour = slash < 0 ? QColor(Qt::white) : QColor(u'#' + id.mid(slash + 1));
    if (!colour.isValid())
        colour = Qt::white;
    // Each dimension falls back to 24 by itself: a request of 48 by 0 gives 48 by 24.
    const QSize wanted(requestedSize.width() > 0 ? requestedSize.width() : 24,
                       requestedSize.height() > 0 ? requestedSize.height() : 24);
    if (size)
        *size = wanted;
    return render(symbol, colour, wanted);
}
