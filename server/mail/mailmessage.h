#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One plain-text message as it goes over SMTP: RFC 5322 headers, MIME text/plain in UTF-8,
// quoted-printable. Every header value is built here from plain text: line breaks and other
// control characters in a name or a subject never reach the header block, non-ASCII text is
// RFC 2047-encoded, and addresses must be plain addr-specs.
struct MailMessage {
    QString fromAddress;
    QString toAddress;
    QString toName; // may be empty
    QString subject;
    QString body; // lines separated by "\n"
    QDateTime date;
    QString messageId; // without the angle brackets: local@domain

    // The whole message with CRLF line ends, or nullopt when an address is not one.
    std::optional<QByteArray> compose() const;
};

namespace mailtext {
// The text with every control character (CR and LF included) and line separator replaced by a
// space and runs of spaces folded: fit for one header line.
QString singleLine(const QString& text);
// An unstructured header value (Subject): as is when it is short printable ASCII, otherwise
// RFC 2047 "B" encoded words of UTF-8, folded onto continuation lines.
QByteArray unstructured(const QString& text, int nameLength);
// A display name followed by <address>, the name quoted or encoded as it needs.
QByteArray mailbox(const QString& name, const QString& address);
// RFC 5322 date-time in UTC: "Mon, 28 Dec 2026 06:45:00 +0000".
QByteArray dateTime(const QDateTime& when);
// Quoted-printable (RFC 2045) of UTF-8 text whose lines end in "\n"; the result ends lines in CRLF.
QByteArray quotedPrintable(const QString& text);
} // namespace mailtext
