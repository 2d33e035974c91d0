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
};
