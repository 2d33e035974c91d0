/*
 * Turns a status code into a colour by searching a fixed table, and into a label by tidying the
 * code's own text. The two are independent, so a code absent from the table still gets a readable
 * label.
 */
#include "statusvocabulary.h"

#include "displaytext.h"
#include "theme.h"

#include <array>
#include <utility>

QColor statusColor(const QString& code) {
    using Entry = std::pair<const char16_t*, QColor (*)()>;
    // The size must equal the number of rows: a larger one would leave null names and null colour
    // functions at the end.
    static const std::array<Entry, 11> table{{
        {u"ON_TIME", &Theme::success},
        {u"APPROVED", &Theme::success},
        {u"LATE", &Theme::warning},
        {u"HALF_DAY", &Theme::warning},
        {u"PENDING", &Theme::warning},
        {u"ABSENT", &Theme::danger},
        {u"MISSING_PUNCH", &Theme::danger},
        {u"MISSING_CHECK_OUT", &Theme::danger},
        {u"REJECTED", &Theme::danger},
        {u"SUSPENDED", &Theme::danger},
        {u"ON_LEAVE", &Theme::leave},
    }};
    for (const auto& [name, colour] : table) {
        if (code == QStringView(name))
            return colour();
    }
    return Theme::textMuted();
}

QString statusLabel(const QString& code) {
    // Cut first, so the replacement runs over a short string: "HALF_DAY" becomes "HALF DAY".
    QString label = displayText(code);
    label.replace(u'_', u' ');
    return label;
}
