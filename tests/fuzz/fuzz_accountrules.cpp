// The rules that take what a user types or pastes into the account screens: the code filter,
// e-mail trimming, initials and the status words. Any text, even broken UTF-16, gives a result
// that keeps the rule's promises.
#include "fuzzcheck.h"

#include "accountrules.h"

#include <QChar>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

void check(const QString& text) {
    // What the code field keeps is taken from the text in order and starts with a number. (That a
    // kept code filters to itself is no promise: Qt 6.4 splits a digit from a following Devanagari
    // mark at the start of a text but not after another character.)
    const QString code = accountrules::filterCode(text);
    FUZZ_CHECK(code.size() <= text.size(), text);
    qsizetype from = 0;
    for (const QChar c : code) {
        from = text.indexOf(c, from);
        FUZZ_CHECK(from >= 0, text);
        ++from;
    }
    if (!code.isEmpty()) {
        const char32_t first = code.at(0).isHighSurrogate() && code.size() > 1
                                   ? QChar::surrogateToUcs4(code.at(0), code.at(1))
                                   : char32_t(code.at(0).unicode());
        FUZZ_CHECK(QChar::isNumber(first), text);
    }

    const QString email = accountrules::trimmedEmail(text);
    FUZZ_CHECK(text.contains(email), text);
    FUZZ_CHECK(email.isEmpty() || (!isSpaceOrTab(email.front()) && !isSpaceOrTab(email.back())), text);
    FUZZ_CHECK(accountrules::trimmedEmail(email) == email, text);

    const QString initials = accountrules::initials(text);
    FUZZ_CHECK(!initials.isEmpty(), text);
    FUZZ_CHECK(initials.size() <= text.toUpper().size() || initials == u"?", text);

    const QString status = accountrules::capitalizedStatus(text);
    FUZZ_CHECK(status.count(u' ') == text.count(u' '), text);
    FUZZ_CHECK(accountrules::roleText(text).size() == text.size(), text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As typed (UTF-8 from the input method), and as raw UTF-16 code units, lone surrogates included.
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, (size / 2) * 2);
    check(units);
    return 0;
}
