#include "appfonts.h"
#include "theme.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

// Text follows the platform's font setting: one scale, taken from the platform's font.
class TestTextScale : public QObject {
    Q_OBJECT

private slots:
    void scaleFromThePlatformFont_data();
    void scaleFromThePlatformFont();
    void appFontTakesTheScaleFromThePlatformFontOnce();
};

void TestTextScale::scaleFromThePlatformFont_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("Qt's stock 9 pt keeps the phone sizes") << 9.0 << -1 << 96.0 << 1.0;
    QTest::newRow("the shells' stock 11 pt") << 11.0 << -1 << 96.0 << 1.0;
    QTest::newRow("large text, 1.5x") << 16.5 << -1 << 96.0 << 1.5;
    QTest::newRow("larger text, 2x") << 22.0 << -1 << 96.0 << 2.0;
    QTest::newRow("font dpi raised by the text setting") << 11.0 << -1 << 144.0 << 1.5;
    QTest::newRow("a font given in pixels") << -1.0 << 22 << 96.0 << 1.5;
    QTest::newRow("an absurd size is capped") << 200.0 << -1 << 96.0 << 3.0;
    QTest::newRow("no dpi") << 22.0 << -1 << 0.0 << 1.0;
}

void TestTextScale::scaleFromThePlatformFont() {
    QFETCH(qreal, points);
    QFETCH(int, pixels);
    QFETCH(qreal, dpi);
    QFETCH(qreal, scale);
    QFont font(QStringLiteral("Sans Serif"));
    if (pixels > 0)
        font.setPixelSize(pixels);
    else
        font.setPointSizeF(points);
    QCOMPARE(Theme::textScaleFor(font, dpi), scale);
}

void TestTextScale::appFontTakesTheScaleFromThePlatformFontOnce() {
    // The platform's font at twice the stock size, as its larger-text setting leaves it (the
    // offscreen platform's screen has 96 dpi).
    QGuiApplication::setFont(QFont(QStringLiteral("Sans Serif"), 22));
    AppFonts::setApplicationFont();
    const qreal scale = Theme::textScale();
    QCOMPARE(scale, 2.0);
    QCOMPARE(QGuiApplication::font().family(), AppFonts::sans());
    QCOMPARE(QGuiApplication::font().pixelSize(), 34); // the 17-point body
    QCOMPARE(Theme().textSize(10), 20);
    QCOMPARE(Theme().textSize(12.5), 25);
    // The app's own font is not taken for the platform's a second time.
    AppFonts::setApplicationFont();
    QCOMPARE(Theme::textScale(), scale);
    QCOMPARE(QGuiApplication::font().pixelSize(), 34);
}

QTEST_MAIN(TestTextScale)
#include "tst_textscale.moc"
