/*
 * Draws a named symbol in a Qt Quick item. The setters store a value, signal the change and
 * request a repaint; paint() then fetches the tinted SVG afresh and scales it to the item.
 */
#include "symbolimage.h"

#include "symbols.h"

#include <QPainter>
#include <QSvgRenderer>

SymbolImage::SymbolImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SymbolImage::setName(const QString& name) {
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void SymbolImage::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void SymbolImage::paint(QPainter* painter) {
    QColor opaque = m_color;
    opaque.setAlphaF(1.0);
    QSvgRenderer renderer(Symbols::tintedSvg(m_name, opaque));
    // An unknown or empty name yields no SVG, and the item stays blank.
    if (!renderer.isValid())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The SVG is tinted opaque, and the colour's alpha is applied here, once.
    painter->setOpacity(m_color.alphaF());
    renderer.render(painter, QRectF(0, 0, width(), height()));
}
