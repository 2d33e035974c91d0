/*
 * Loads a bundled SVG by file name and rasterises it at the size Qt Quick asks for. The name is
 * checked, the file found and parsed, and the target size worked out before anything is drawn; a
 * failure at any of these steps returns a null image.
 */
#include "svgimageprovider.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

SvgImageProvider::SvgImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SvgImageProvider::requestImage(const QString& name, QSize* size, const QSize& requestedSize) {
    // The pattern admits no slash and no dot but the one in the suffix, so a name cannot point
    // outside the components folder.
    static const QRegularExpression fileName(QStringLiteral("^[A-Za-z0-9_-]+\\.svg$"));
    if (!fileName.match(name).hasMatch())
        return {};
    const QString file = QStringLiteral(":/Orvane/components/") + name;
    if (!QFile::exists(file))
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    const QSize natural = renderer.defaultSize();
    // Reports the picture's own size, not the scaled one.
    if (size)
        *size = natural;
    // As the SVG plugin scales: a missing dimension follows the other at the picture's aspect.
    QSize scaled = natural;
    // With both dimensions given the picture is stretched to fit them. With one, a 200 by 100
    // picture asked for at width 50 gets height 100 * 50 / 200 = 25; multiplying first keeps the
    // integer division from losing the ratio.
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        scaled = requestedSize;
    else if (requestedSize.width() > 0 && natural.width() > 0)
        scaled = QSize(requestedSize.width(), natural.height() * requestedSize.width() / natural.width());
    else if (requestedSize.height() > 0 && natural.height() > 0)
        scaled = QSize(natural.width() * requestedSize.height() / natural.height(), requestedSize.height());
    // Also catches a very flat picture whose computed side rounds down to 0.
    if (scaled.isEmpty())
        return {};
    QImage image(scaled, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(scaled)));
    painter.end();
    return image;
}
