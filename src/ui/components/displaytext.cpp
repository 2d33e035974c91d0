#include "displaytext.h"

QString displayText(QStringView text) {
    if (text.size() <= maxDisplayLength)
        return text.toString();
    qsizetype keep = maxDisplayLength - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.first(keep).toString() + QChar(0x2026);
}
