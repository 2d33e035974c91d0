/*
 * Checks the icons, fonts and pictures built into the program, from looking up their names to the
 * pixels they draw. The symbol test scans the source tree at ORVANE_UI_SOURCE_DIR while it runs,
 * so that directory has to be present on the machine running it. The drawing tests render into
 * images in memory and compare colours or whole pictures, with Qt's own SVG reader as the
 * reference for the logo. Font registration belongs to the whole process: two tests call
 * AppFonts::load(), so it must succeed when repeated.
 */
#include "appfonts.h"
#include "svgimageprovider.h"
#include "symbols.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QTest>

// The icons and fonts the screens rely on are really there and draw as asked.
class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void everySymbolTheScreensNameIsVendored();
    void iconIsDrawnInTheWantedColour_data();
    void iconIsDrawnInTheWantedColour();
    void unknownSymbolDrawsNothing();
    void bundledFontsLoad();
    void fontFacesAreReadInPlace();
    void textIsDrawnFromTheBundledFacesAlone();
    void logoIsDrawnAsQtsSvgPluginDrawsIt_data();
    void logoIsDrawnAsQtsSvgPluginDrawsIt();
    void pictureProviderServesOnlyTheModulesOwnPictures_data();
    void pictureProviderServesOnlyTheModulesOwnPictures();
};

void TestIcons::everySymbolTheScreensNameIsVendored() {
    // Symbol names are written as string literals in the QML files and the presentation rules.
    const QSet<QString> notSymbols{QStringLiteral("Orvane"), QStringLiteral("input")};
    // The first alternative takes a quoted value after name: or symbol:, the second a
    // QStringLiteral that holds at least one dot. So symbol: "xmark" is found through group 1 and
    // QStringLiteral("chart.bar.fill") through group 2, while QStringLiteral("eye") is not found
    // and has to be listed by hand below.
    const QRegularExpression symbolProperty(QStringLiteral(
        "(?:name|symbol)\\s*:\\s*\"([a-z0-9.]+)\"|QStringLiteral\\(\"([a-z0-9]+\\.[a-z0-9.]+)\"\\)"));
    QSet<QString> used;
    QDirIterator it(QStringLiteral(ORVANE_UI_SOURCE_DIR), {"*.qml", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : symbolProperty.globalMatch(text)) {
            // Just one of the two groups is filled in a match, depending on which alternative
            // fitted.
            const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            if (!name.isEmpty())
                used.insert(name);
        }
    }
    // Ones that are chosen by a rule rather than written at the place of use.
    for (const char* name : {"checkmark.circle.fill", "exclamationmark.triangle.fill", "info.circle.fill",
                             "checkmark.shield.fill", "location.slash.fill", "location.fill.viewfinder",
                             "calendar", "chart.bar.fill", "person.crop.circle", "eye", "eye.slash"})
        used.insert(QString::fromLatin1(name));
    // Guards against a scan that found next to nothing and would let the loop below pass. The
    // eleven names added by hand cannot reach this number alone.
    QVERIFY(used.size() > 20);
    for (const QString& symbol : std::as_const(used)) {
        // The patterns also catch values that are not icons: other properties called name, and
        // lower-case file names, which contain a dot just as symbols do.
        if (notSymbols.contains(symbol) || symbol.endsWith(QLatin1String(".qml")) ||
            symbol.endsWith(QLatin1String(".svg")))
            continue;
        const QString file = Symbols::fileFor(symbol);
        // Two separate failures: the name has no entry in the lookup, or its entry points to a
        // file that is not there.
        QVERIFY2(!file.isEmpty(), qPrintable(QStringLiteral("no icon for ") + symbol));
        QVERIFY2(QFile::exists(file), qPrintable(file));
    }
}

void TestIcons::iconIsDrawnInTheWantedColour_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("filled, green") << "checkmark.circle.fill" << QColor(52, 199, 89);
    QTest::newRow("outline, red") << "xmark" << QColor(255, 69, 58);
    QTest::newRow("outline, muted") << "eye" << QColor(91, 123, 168);
}

void TestIcons::iconIsDrawnInTheWantedColour() {
    QFETCH(QString, symbol);
    QFETCH(QColor, colour);
    const QImage image = Symbols::render(symbol, colour, QSize(48, 48));
    QCOMPARE(image.size(), QSize(48, 48));
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels are compared. Smoothed edges are partly transparent, and
            // rounding can shift their colour slightly.
            if (pixel.alpha() == 255) {
                ++painted;
                QCOMPARE(pixel.rgb(), colour.rgb());
            }
        }
    }
    // Without this count an empty image would pass, since the loop would have had no opaque pixel
    // to compare.
    QVERIFY2(painted > 20, "the icon drew (almost) nothing");
}

void TestIcons::unknownSymbolDrawsNothing() {
    QVERIFY(Symbols::fileFor(QStringLiteral("no.such.symbol")).isEmpty());
    // An unknown name is not an error for the caller: the image must simply have no visible pixel.
    const QImage image = Symbols::render(QStringLiteral("no.such.symbol"), Qt::white, QSize(16, 16));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
}

void TestIcons::bundledFontsLoad() {
    // Has to come first, because the family and style lists below are read from the font database
    // it fills.
    QVERIFY(AppFonts::load());
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(AppFonts::sans()));
    QVERIFY(families.contains(AppFonts::mono()));
    QVERIFY(QFontDatabase::isFixedPitch(AppFonts::mono()));
    // Loading also makes the sans family the application's default font.
    QCOMPARE(QGuiApplication::font().family(), AppFonts::sans());
    // Every weight the screens set, each registered from its face in the program's resources.
    const QStringList sansStyles = QFontDatabase::styles(AppFonts::sans());
    // Style names are compared letter by letter, and the two families spell theirs differently:
    // "Semi Bold" here, "SemiBold" for the mono face.
    for (const char* style : {"Regular", "Medium", "Semi Bold", "Bold"})
        QVERIFY2(sansStyles.contains(QLatin1String(style)), style);
    const QStringList monoStyles = QFontDatabase::styles(AppFonts::mono());
    for (const char* style : {"Medium", "SemiBold", "Bold"})
        QVERIFY2(monoStyles.contains(QLatin1String(style)), style);
}

void TestIcons::fontFacesAreReadInPlace() {
    // A compressed face would be inflated into a heap copy at every start.
    const QDir fonts(QStringLiteral(":/orvane/fonts"));
    const QStringList faces = fonts.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")});
    // The same total as the four sans and three mono styles checked in bundledFontsLoad. It also
    // keeps the loop below from passing on an empty folder; adding or removing a face means
    // changing it.
    QCOMPARE(faces.size(), 7);
    for (const QString& face : faces)
        QVERIFY2(QResource(fonts.filePath(face)).compressionAlgorithm() == QResource::NoCompression,
                 qPrintable(face));
}

void TestIcons::textIsDrawnFromTheBundledFacesAlone() {
    // fonts-inter and fonts-jetbrains-mono install the same families: Qt matched those files
    // before the bundled faces and mapped them beside the copies in the program.
    QVERIFY(AppFonts::load());
    QImage canvas(200, 40, QImage::Format_ARGB32_Premultiplied);
    for (const auto& [family, weight] : {std::pair{AppFonts::sans(), QFont::Normal},
                                         {AppFonts::sans(), QFont::Medium},
                                         {AppFonts::sans(), QFont::DemiBold},
                                         {AppFonts::sans(), QFont::Bold},
                                         {AppFonts::mono(), QFont::Medium},
                                         {AppFonts::mono(), QFont::Bold}}) {
        QFont font(family);
        font.setWeight(weight);
        font.setPixelSize(17);
        // QFont holds only what was asked for. QFontInfo tells what was matched, so a substituted
        // family or weight shows up here.
        const QFontInfo drawn(font);
        QCOMPARE(drawn.family(), family);
        QCOMPARE(drawn.weight(), weight);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setFont(font);
        // The picture itself is not examined. Drawing makes Qt open the matched face, so that an
        // installed font file would show up among the mappings read below.
        painter.drawText(canvas.rect(), QStringLiteral("Head Office 08:59"));
    }
#if defined(Q_OS_LINUX)
    // Lists the files mapped into this process, with the path at the end of the line. Faces inside
    // the program have no path of their own, so a line ending in /Inter-Bold.otf, for example,
    // means an installed copy is in use.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QRegularExpression installedFace(QStringLiteral("/(Inter|JetBrainsMono)[^/]*\\.(otf|ttf)$"));
    for (const QByteArray& line : maps.readAll().split('\n'))
        QVERIFY2(!installedFace.match(QString::fromLocal8Bit(line.trimmed())).hasMatch(), line.constData());
#endif
}

void TestIcons::logoIsDrawnAsQtsSvgPluginDrawsIt_data() {
    QTest::addColumn<QSize>("requested");
    QTest::newRow("the sign-in screen's size") << QSize(92, 92);
    QTest::newRow("its natural size") << QSize();
    QTest::newRow("a width only") << QSize(60, -1);
}

void TestIcons::logoIsDrawnAsQtsSvgPluginDrawsIt() {
    QFETCH(QSize, requested);
    QImageReader plugin(QStringLiteral(":/Orvane/components/AppLogo.svg"));
    // Works out the size the provider should choose. An invalid request keeps the natural 46 by
    // 46; a width of 60 alone gives a height of 46 * 60 / 46 = 60; a full request is taken as it
    // is.
    QSize expectedSize = plugin.size();
    if (requested.width() > 0)
        expectedSize =
            requested.height() > 0
                ? requested
                : QSize(requested.width(), expectedSize.height() * requested.width() / expectedSize.width());
    // Must be set before read(), which draws the picture at this size.
    plugin.setScaledSize(expectedSize);
    const QImage expected = plugin.read();
    QVERIFY2(!expected.isNull(), qPrintable(plugin.errorString()));

    SvgImageProvider provider;
    QSize natural;
    const QImage image = provider.requestImage(QStringLiteral("AppLogo.svg"), &natural, requested);
    // The natural size is reported whatever size was requested, so it stays 46 by 46 in all three
    // rows.
    QCOMPARE(natural, QSize(46, 46));
    QCOMPARE(image.size(), expectedSize);
    // Both images are brought to one format first, so that only their pixels can differ. The match
    // has to be exact, with no tolerance.
    QCOMPARE(image.convertToFormat(expected.format()), expected);
}

void TestIcons::pictureProviderServesOnlyTheModulesOwnPictures_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("a missing picture") << "Missing.svg";
    // This path leads back to the logo that the provider does serve, so the refusal must come from
    // the form of the name and not from a missing file.
    QTest::newRow("another folder") << "../components/AppLogo.svg";
    QTest::newRow("a path") << "fonts/LICENSE-Inter.txt";
    QTest::newRow("not an SVG") << "AppLogo.png";
    QTest::newRow("empty") << "";
}

void TestIcons::pictureProviderServesOnlyTheModulesOwnPictures() {
    QFETCH(QString, name);
    SvgImageProvider provider;
    QSize size(-7, -7);
    QVERIFY(provider.requestImage(name, &size, QSize(92, 92)).isNull());
}

// Fonts need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
