/*
 * Finds, recolours and rasterises the bundled icons. render() builds on tintedSvg(), which builds
 * on fileFor() and a table loaded from the resources at first use. A symbol that is not in the
 * table passes down this chain as an empty path, then empty SVG data, and ends as a transparent
 * image.
 */
#include "symbols.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QHash<QString, QString>& symbolTable() {
    // Initialised once, even if several threads ask at the same time, and only read afterwards.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        QFile file(QStringLiteral(":/orvane/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return t;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // Empty parts are skipped, so several tabs in a row may align the columns; lines
            // without exactly two parts are ignored.
            const QStringList parts = line.split(u'\t', Qt::SkipEmptyParts);
            if (parts.size() == 2)
                t.insert(parts[0], QStringLiteral(":/orvane/icons/tabler/") + parts[1]);
        }
        return t;
    }();
    return table;
}

} // namespace

QString Symbols::fileFor(const QString& symbol) {
    return symbolTable().value(symbol);
}

QByteArray Symbols::tintedSvg(const QString& symbol, const QColor& colour) {
    const QString path = fileFor(symbol);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // Every currentColor in the file gets the same #rrggbb value; shapes with a fixed colour keep
    // it.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    return svg;
}

// The colour's alpha has no effect here, so a caller that wants a translucent icon must fade it
// when drawing.
QImage Symbols::render(const QString& symbol, const QColor& colour, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(tintedSvg(symbol, colour));
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}
