#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QFont;

// The app's one dark palette and its text sizes. Screens and components take every colour and
// every font size from here.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor background READ background CONSTANT FINAL)
    Q_PROPERTY(QColor card READ card CONSTANT FINAL)
    Q_PROPERTY(QColor field READ field CONSTANT FINAL)
    Q_PROPERTY(QColor stroke READ stroke CONSTANT FINAL)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT FINAL)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT FINAL)
    Q_PROPERTY(QColor accent READ accent CONSTANT FINAL)
    Q_PROPERTY(QColor success READ success CONSTANT FINAL)
    Q_PROPERTY(QColor warning READ warning CONSTANT FINAL)
    Q_PROPERTY(QColor danger READ danger CONSTANT FINAL)
    Q_PROPERTY(QColor leave READ leave CONSTANT FINAL)
    Q_PROPERTY(QColor separator READ separator CONSTANT FINAL)
    Q_PROPERTY(QColor placeholder READ placeholder CONSTANT FINAL)
    Q_PROPERTY(QColor tabBar READ tabBar CONSTANT FINAL)
    Q_PROPERTY(QColor tabInactive READ tabInactive CONSTANT FINAL)
    Q_PROPERTY(QColor dialog READ dialog CONSTANT FINAL)
    Q_PROPERTY(QColor dialogButton READ dialogButton CONSTANT FINAL)
    Q_PROPERTY(QColor dialogSeparator READ dialogSeparator CONSTANT FINAL)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT FINAL)
    Q_PROPERTY(qreal contentWidth READ contentWidth CONSTANT FINAL)
    Q_PROPERTY(qreal textScale READ textScale CONSTANT FINAL)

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

    // Text sizes. The screens give each size in the phone's points at its standard text setting;
    // the platform's font setting scales them all, here and nowhere else.
    //
    // The scale is the platform's own text size, in pixels, over that of 11 pt at 96 dpi (the
    // stock size of the Linux phone shells and GNOME): a larger font in the platform's settings,
    // or a higher font dpi, makes every text larger alike. Stock sizes below that keep the phone's
    // sizes: the smallest labels are 10 points already.
    static qreal textScaleFor(const QFont& platformFont, qreal logicalDpi);
    // The scale this process draws at: set once, from the platform's font before the app's own
    // replaces it (AppFonts::setApplicationFont); 1 until then.
    static qreal textScale();
    static void adoptPlatformFont(const QFont& platformFont, qreal logicalDpi);
    // A size in points as the pixel size that text is drawn at.
    static int textPixels(qreal points) { return qMax(1, qRound(points * textScale())); }
    Q_INVOKABLE int textSize(qreal points) const { return textPixels(points); }
    // The widest a screen's column grows on a tablet or a desktop, centred there; it holds as
    // many words a line at any text size.
    static qreal contentWidth() { return 600 * textScale(); }

    // A palette colour at the given opacity (tinted fills, badges).
    static QColor translucent(const QColor& colour, qreal opacity) {
        QColor c = colour;
        c.setAlphaF(float(opacity));
        return c;
    }
    Q_INVOKABLE QColor withOpacity(const QColor& colour, qreal opacity) const {
        return translucent(colour, opacity);
    }

    // A small label's text as it is set: in capitals.
    Q_INVOKABLE QString capitals(const QString& text) const { return text.toUpper(); }
};
