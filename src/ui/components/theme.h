#pragma once

#include <QColor>
#include <QObject>

// The app's one dark palette. Screens and components take every colour from here.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor field READ field CONSTANT)
    Q_PROPERTY(QColor stroke READ stroke CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor leave READ leave CONSTANT)
    Q_PROPERTY(QColor separator READ separator CONSTANT)
    Q_PROPERTY(QColor placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QColor tabBar READ tabBar CONSTANT)
    Q_PROPERTY(QColor tabInactive READ tabInactive CONSTANT)
    Q_PROPERTY(QColor dialog READ dialog CONSTANT)
    Q_PROPERTY(QColor dialogButton READ dialogButton CONSTANT)
    Q_PROPERTY(QColor dialogSeparator READ dialogSeparator CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    static QColor background() { return QColor(9, 21, 42); }
    static QColor card() { return QColor(13, 30, 58); }
    static QColor field() { return QColor(19, 38, 69); }
    static QColor stroke() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f); }
    static QColor textPrimary() { return QColor(230, 237, 248); }
    static QColor textSecondary() { return QColor(138, 160, 192); }
    static QColor textMuted() { return QColor(91, 123, 168); }
    static QColor accent() { return QColor(39, 120, 245); }
    static QColor success() { return QColor(52, 199, 89); }
    static QColor warning() { return QColor(255, 159, 10); }
    static QColor danger() { return QColor(255, 69, 58); }
    static QColor leave() { return QColor(191, 90, 242); }

    // What the phone platform draws in its own colours, in the dark scheme: divider lines, field
    // placeholders, the tab bar, alerts and action sheets and the dimming behind them.
    static QColor separator() { return QColor::fromRgbF(84 / 255.0f, 84 / 255.0f, 88 / 255.0f, 0.6f); }
    static QColor placeholder() { return QColor::fromRgbF(235 / 255.0f, 235 / 255.0f, 245 / 255.0f, 0.3f); }
    static QColor tabBar() { return translucent(card(), 0.96); }
    static QColor tabInactive() { return QColor(142, 142, 147); }
    static QColor dialog() { return QColor::fromRgbF(37 / 255.0f, 44 / 255.0f, 58 / 255.0f, 0.98f); }
    static QColor dialogButton() { return QColor(44, 52, 68); }
    static QColor dialogSeparator() { return translucent(Qt::white, 0.12); }
    static QColor scrim() { return translucent(Qt::black, 0.45); }

    // A palette colour at the given opacity (tinted fills, badges).
    static QColor translucent(const QColor& colour, qreal opacity) {
        QColor c = colour;
        c.setAlphaF(float(opacity));
        return c;
    }
    Q_INVOKABLE QColor withOpacity(const QColor& colour, qreal opacity) const {
        return translucent(colour, opacity);
    }
};
