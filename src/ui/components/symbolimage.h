/*
 * Declares a QML item whose look depends on two properties, a symbol name and a colour, besides
 * its size. Changing either one leads to a repaint.
 */
#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QString>

// Paints one vendored system-symbol SVG in one colour, at the item's size.
class SymbolImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SymbolImage(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Called by Qt Quick when the item needs drawing; request it through update() rather than
    // directly.
    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    // White until set; the name starts empty, which draws nothing.
    QColor m_color = Qt::white;
};
