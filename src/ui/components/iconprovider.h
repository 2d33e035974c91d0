#pragma once

#include <QHash>
#include <QQuickImageProvider>
#include <QString>

// Draws the app's icons: "image://orvaneicon/<system symbol>/<colour without #>". The vendored
// SVGs paint in currentColor, which is replaced by the wanted colour before rendering.
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The vendored SVG for a system-symbol name, or an empty path when the app has none.
    static QString fileFor(const QString& symbol);
    // The SVG text of `symbol` painted in `colour`; empty when the symbol is unknown.
    static QByteArray tintedSvg(const QString& symbol, const QColor& colour);
    static QImage render(const QString& symbol, const QColor& colour, const QSize& size);
};
