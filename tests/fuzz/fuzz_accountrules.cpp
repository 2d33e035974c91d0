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
    const QString code = accountrules::filterCode(text);
    // At most six characters, each at most a few code units; a filtered code filters to itself.
    FUZZ_CHECK(code.size() <= text.size(), text);
    FUZZ_CHECK(accountrules::filterCode(code) == code, text);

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
