#pragma once

#include <QQuickImageProvider>

// The module's own SVG pictures for Image elements, as "image://orvane/NAME.svg", drawn with Qt Svg
// exactly as Qt's SVG image plugin draws them. A plain URL would have Qt Quick ask which image
// formats there are, which loads every image format plugin on the machine (and the libraries
// behind them) on the sign-in screen's first frame.
class SvgImageProvider : public QQuickImageProvider {
public:
    static inline const QString id = QStringLiteral("orvane");

    SvgImageProvider();

    // NAME is a file of the module's components folder: letters, digits, '-' and '_', ending in
    // ".svg". Anything else, or a file that is not there, gives a null image.
    QImage requestImage(const QString& name, QSize* size, const QSize& requestedSize) override;
};
