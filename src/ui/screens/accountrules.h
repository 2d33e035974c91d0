#pragma once

#include <QString>
#include <QStringView>

// The rules behind the account screens' texts and fields. The screens and their form objects
// only call these.
namespace accountrules {

// A code has six digits; after a successful resend the next one waits a minute.
inline constexpr int codeLength = 6;
inline constexpr int resendWaitSeconds = 60;

// What the code field keeps of a new text: its first six characters (graphemes), and of those
// the numeric ones (any Unicode number, not only 0 to 9), in order. The prefix is taken first, so
// a pasted "12-34-56" keeps "1234". The server judges what is a valid code.
QString filterCode(QStringView text);
// How many characters (graphemes) a code holds, counted as the filter counts them.
qsizetype codeCharacters(QStringView code);

// An e-mail as it is sent: without leading and trailing space separators and tabs. Line breaks
// are kept.
QString trimmedEmail(QStringView email);

// The avatar's initials: the first grapheme of the first and of the last space-separated word,
// upper case; "?" for a name without words.
QString initials(QStringView fullName);

// A role code for reading: every underscore becomes a space ("SITE_MANAGER" -> "SITE MANAGER").
QString roleText(QStringView role);

// An account status for reading: each space-separated word with its first grapheme in upper
// case and the rest in lower case ("APPROVED" -> "Approved").
QString capitalizedStatus(QStringView status);

// The resend button's label: "Resend code" once the wait is over, else "Resend code in 42s".
QString resendLabel(int resendIn);

} // namespace accountrules
