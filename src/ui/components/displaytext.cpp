/*
 * Prepares text for the screen in two passes: direction controls are removed first, and only what
 * remains is measured and cut.
 */
#include "displaytext.h"

namespace {

bool isBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString withoutBidiControls(QStringView text) {
    QString out;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBidiControl(text[i].unicode()))
            continue;
        // Reserving also makes `out` non-null, which marks that a control was found even when no
        // text precedes it.
        if (out.isNull())
            out.reserve(text.size());
        out += text.sliced(kept, i - kept);
        kept = i + 1;
    }
    // Still null means that nothing was removed, so the text is copied whole.
    if (out.isNull())
        return text.toString();
    out += text.sliced(kept);
    return out;
}

} // namespace

QString displayText(QStringView raw) {
    const QString cleaned = withoutBidiControls(raw);
    const QStringView text(cleaned);
    if (text.size() <= maxDisplayLength)
        return cleaned;
    qsizetype keep = maxDisplayLength - 1;
    // With 250 characters, keep is 199. A high surrogate at index 198 would lose its partner at
    // 199, so keep drops to 198.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.first(keep).toString() + QChar(0x2026);
}
