#include "installedfaces.h"

#if defined(ORVANE_HAVE_FONTCONFIG)

#include <QByteArray>

#include <fontconfig/fontconfig.h>

bool hideInstalledFaces(const QStringList& families) {
    // The system's own configuration plus a rule rejecting those families. Rejected faces are
    // left out when the font list is built; Qt adds its application faces to the list itself,
    // past the rule.
    QByteArray rules = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
                       "<fontconfig><selectfont><rejectfont>";
    for (const QString& family : families)
        rules += "<pattern><patelt name=\"family\"><string>" + family.toHtmlEscaped().toUtf8() +
                 "</string></patelt></pattern>";
    rules += "</rejectfont></selectfont></fontconfig>";

    FcConfig* config = FcInitLoadConfig();
    if (!config)
        return false;
    const bool built =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.constData()), FcTrue) &&
        FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    // The current configuration holds its own reference.
    FcConfigDestroy(config);
    return built;
}

#else

bool hideInstalledFaces(const QStringList&) {
    return false;
}

#endif
