#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// The app's icons by system-symbol name. The vendored SVGs paint in currentColor, which is
// replaced by the wanted colour before rendering.
class Symbols {
public:
    // The vendored SVG for a system-symbol name, or an empty path when the app has none.
    static QString fileFor(const QString& symbol);
    // The SVG text of `symbol` painted in `colour`; empty when the symbol is unknown.
    static QByteArray tintedSvg(const QString& symbol, const QColor& colour);
    // The symbol drawn opaque in `colour` at `size` (transparent when unknown).
    static QImage render(const QString& symbol, const QColor& colour, const QSize& size);
};
