/*
 * Derives one text scale from the platform's font and keeps it for the whole process, where the
 * size functions read it.
 */
#include "theme.h"

#include <QFont>

#include <atomic>

namespace {

// 11 pt at 96 dpi.
constexpr qreal standardTextPixels = 11.0 * 96.0 / 72.0;

// Relaxed access is enough because the number stands alone: no other data is published with it.
std::atomic<double>& scale() {
    static std::atomic<double> value{1.0};
    return value;
}

} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

// A size in pixels wins over one in points. For example, 16.5 pt at 96 dpi is 22 px, against a
// standard of about 14.67 px: a scale of 1.5.
qreal Theme::textScaleFor(const QFont& platformFont, qreal logicalDpi) {
    qreal pixels = 0;
    if (platformFont.pixelSize() > 0)
        pixels = platformFont.pixelSize();
    else if (platformFont.pointSizeF() > 0 && logicalDpi > 0)
        pixels = platformFont.pointSizeF() * logicalDpi / 72.0;
    // Written as a negation so that NaN also ends in the default scale.
    if (!(pixels > 0))
        return 1.0;
    // Past 3x not even a short label fits a phone's width.
    return qBound(1.0, pixels / standardTextPixels, 3.0);
}

qreal Theme::textScale() {
    return scale().load(std::memory_order_relaxed);
}

void Theme::adoptPlatformFont(const QFont& platformFont, qreal logicalDpi) {
    scale().store(textScaleFor(platformFont, logicalDpi), std::memory_order_relaxed);
}
