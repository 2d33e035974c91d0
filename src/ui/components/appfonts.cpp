#include "appfonts.h"

#include "accessibleitems.h"
#include "installedfaces.h"
#include "svgimageprovider.h"
#include "theme.h"

#include <QCoro/QCoroQml>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QResource>
#include <QScreen>

#include <mutex>

namespace {

// A resource's bytes. The faces are stored uncompressed, so they are read in place from the
// program's own pages: no copy on the heap and nothing to inflate at start.
QByteArray resourceBytes(const QString& path) {
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    return resource.uncompressedData();
}

} // namespace

AppFonts::AppFonts(QObject* parent) : QObject(parent) {}

void AppFonts::setApplicationFont() {
    // Until the app sets its own, the application font is the platform's, with the user's text
    // size in it: the text scale is taken from it, once, before it is replaced.
    static std::once_flag once;
    std::call_once(once, [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        Theme::adoptPlatformFont(QGuiApplication::font(), screen ? screen->logicalDotsPerInchY() : 96.0);
    });
    QFont font(sans());
    font.setPixelSize(Theme::textPixels(17)); // the phone's body size
    QGuiApplication::setFont(font);
}

bool AppFonts::registerFaces() {
    static std::once_flag once;
    static bool ok = true;
    std::call_once(once, [] {
        // The same families installed on the system would otherwise be matched before these
        // (and their files mapped beside the bundled ones).
        hideInstalledFaces({sans(), mono()});
        // Only the faces the screens use: each one costs start-up time to register (no screen
        // sets the monospaced design at the regular weight).
        for (const char* file :
             {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
              "JetBrainsMono-Medium.ttf", "JetBrainsMono-SemiBold.ttf", "JetBrainsMono-Bold.ttf"}) {
            if (QFontDatabase::addApplicationFontFromData(
                    resourceBytes(QStringLiteral(":/orvane/fonts/") + QLatin1String(file))) < 0)
                ok = false;
        }
    });
    return ok;
}

bool AppFonts::load() {
    // Set first: whatever reads the application font while the faces are registered reads Inter.
    setApplicationFont();
    return registerFaces();
}

void prepareOrvaneStyle() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    static const bool registered = [] {
        QCoro::Qml::registerTypes();
        installAccessibleItems();
        return true;
    }();
    Q_UNUSED(registered);
}

void prepareOrvaneApplication() {
    prepareOrvaneStyle();
    AppFonts::load();
}

void installOrvaneUi(QQmlEngine& engine) {
    // The module's qmldir is a resource under :/Orvane.
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.imageProvider(SvgImageProvider::id))
        engine.addImageProvider(SvgImageProvider::id, new SvgImageProvider);
}
