/*
 * Turns the raw text of the account screens into what is kept, sent or shown. No function holds
 * state between calls. Wherever characters are counted, picked or recased, the text first goes
 * through graphemes(), so a letter with its combining mark or a joined emoji counts as one;
 * trimmedEmail() and roleText() work on single UTF-16 units instead.
 */
#include "accountrules.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace accountrules {

namespace {

// The user-perceived characters of a text, in order.
QStringList graphemes(QStringView text) {
    QStringList result;
    if (text.isEmpty())
        return result;
    const QString owned = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, owned);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(owned.mid(start, end - start));
        start = end;
        if (start >= owned.size())
            break;
    }
    return result;
}

bool isSpaceOrTab(QChar c) {
    // A tab is a control character, not a space separator, so it is tested by itself. The category
    // also covers the no-break space.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isPlainSpace(const QString& grapheme) {
    return grapheme.size() == 1 && grapheme.at(0) == u' ';
}

} // namespace

QString filterCode(QStringView text) {
    const QStringList characters = graphemes(text);
    QString code;
    // The index counts characters looked at, not kept, so a rejected one uses up a place: "
    // 123456" gives "12345".
    for (qsizetype i = 0; i < characters.size() && i < codeLength; ++i) {
        const QString& c = characters.at(i);
        // A character counts as numeric by its first code point, as the phone platforms judge it.
        const char32_t first = c.at(0).isHighSurrogate() && c.size() > 1
                                   ? QChar::surrogateToUcs4(c.at(0), c.at(1))
                                   : char32_t(c.at(0).unicode());
        if (QChar::isNumber(first))
            code.append(c);
    }
    return code;
}

// The filter keeps whole graphemes, so a code can hold more UTF-16 units than characters and
// size() would overcount.
qsizetype codeCharacters(QStringView code) {
    return graphemes(code).size();
}

QString trimmedEmail(QStringView email) {
    qsizetype start = 0;
    qsizetype end = email.size();
    while (start < end && isSpaceOrTab(email.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(email.at(end - 1)))
        --end;
    return email.mid(start, end - start).toString();
}

QString initials(QStringView fullName) {
    // Words are split at graphemes that are a plain space; a space carrying a combining mark
    // is part of a word, as it is one character to the reader.
    QList<QStringList> words;
    bool inWord = false;
    for (const QString& g : graphemes(fullName)) {
        if (isPlainSpace(g)) {
            inWord = false;
            continue;
        }
        // A word starts only at its first character, so repeated spaces add no empty list, and the
        // first() calls below find an entry.
        if (!inWord)
            words.append(QStringList());
        words.last().append(g);
        inWord = true;
    }
    if (words.isEmpty())
        return QStringLiteral("?");
    QString result = words.first().first();
    // Middle words are skipped: "Ann Marie Lee" gives "AL", "Ann" gives "A".
    if (words.size() > 1)
        result += words.last().first();
    return result.toUpper();
}

QString roleText(QStringView role) {
    QString text = role.toString();
    text.replace(u'_', u' ');
    return text;
}

QString capitalizedStatus(QStringView status) {
    QString result;
    bool wordStart = true;
    // Only a plain space starts a new word: "ON LEAVE" becomes "On Leave", but "ON_LEAVE" becomes
    // "On_leave".
    for (const QString& g : graphemes(status)) {
        if (isPlainSpace(g)) {
            result += g;
            wordStart = true;
            continue;
        }
        result += wordStart ? g.toUpper() : g.toLower();
        wordStart = false;
    }
    return result;
}

QString resendLabel(int resendIn) {
    if (resendIn < 1)
        return QStringLiteral("Resend code");
    return QStringLiteral("Resend code in %1s").arg(resendIn);
}

} // namespace accountrules
