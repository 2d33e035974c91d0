/*
 * Turns the plain fields of a message into the bytes of a mail. compose stops unless both
 * addresses pass, then writes the headers in a fixed order, an empty line and the quoted-printable
 * body. The recipient's name and the subject go through singleLine first and are then left as they
 * are, quoted or split into encoded words. The helpers share no state, so each can be called by
 * itself.
 */
#include "mailmessage.h"

#include "fieldreader.h"

#include <QLocale>

namespace {
// Other_Control covers CR, LF, tab and DEL; the two Unicode separators have categories of their
// own, so they are named here.
bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

bool isPrintableAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Bytes of UTF-8 that fit one encoded word on a line of at most 76 characters (RFC 2047) that
// already holds `used`: the word's 12 characters of framing, base64 in groups of 4 for 3 bytes.
int wordBudget(int used) {
    // The integer division drops a base64 group that would not fit whole. After "Subject: " used
    // is 9, and 55 / 4 gives 13 groups, so 39 bytes; on a continuation line used is 1 and 45 bytes
    // fit.
    return (76 - used - 12) / 4 * 3;
}

// Encoded words split between whole UTF-8 characters, so that no word holds half of one, and
// joined by folds.
QByteArray encodedWords(const QString& text, int firstLineUsed) {
    static const QByteArray prefix = "=?UTF-8?B?";
    static const QByteArray suffix = "?=";
    QByteArray out;
    QByteArray chunk;
    int budget = wordBudget(firstLineUsed);
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += prefix + chunk.toBase64() + suffix;
        chunk.clear();
        // Later words follow a fold, and its single space is all their line holds so far.
        budget = wordBudget(1);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, since its halves converted apart would not
        // give valid UTF-8.
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        i += length - 1;
        if (chunk.size() + character.size() > budget)
            flush();
        chunk += character;
    }
    flush();
    return out;
}
} // namespace

namespace mailtext {
QString singleLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        const bool blank = isControl(c) || c.isSpace();
        if (blank) {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing ones vanish: " Ann\r\n Lee " gives "Ann Lee".
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

QByteArray unstructured(const QString& text, int nameLength) {
    const QString line = singleLine(text);
    // "Name: " plus the value within 78 characters, and nothing that reads as an encoded word.
    if (isPrintableAscii(line) && nameLength + 2 + line.size() <= 78 && !line.contains(QLatin1String("=?")))
        return line.toLatin1();
    return encodedWords(line, nameLength + 2);
}

QByteArray mailbox(const QString& name, const QString& address) {
    const QString display = singleLine(name);
    const QByteArray addr = "<" + address.toLatin1() + ">";
    if (display.isEmpty())
        return addr;
    if (isPrintableAscii(display) && display.size() <= 60) {
        QByteArray quoted = "\"";
        for (const QChar c : display) {
            if (c == u'"' || c == u'\\')
                quoted += '\\';
            quoted += char(c.unicode());
        }
        return quoted + "\" " + addr;
    }
    // The 4 is the length of "To: ", the header compose puts this value in. The address gets a
    // folded line of its own, as the last encoded word may have filled its line.
    return encodedWords(display, 4) + "\r\n " + addr;
}

QByteArray dateTime(const QDateTime& when) {
    // The C locale keeps day and month names English whatever the system's language, and toUTC
    // makes the fixed +0000 true.
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           " +0000";
}

QByteArray quotedPrintable(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = text.toUtf8().split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        // Text that already has CRLF ends would otherwise get =0D before each line break.
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray encoded;
        int width = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = uchar(line.at(i));
            const bool last = i == line.size() - 1;
            // Spaces and tabs stay literal except at the end of a line, where transports strip them.
            const bool literal =
                (byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last);
            // The whole width of a byte is tested before it is written, so a soft break never cuts
            // an escape. "é" is the bytes C3 A9 and takes six characters, =C3=A9.
            const int size = literal ? 1 : 3;
            // Soft line break: lines of at most 76 characters, the "=" included.
            if (width + size > 75) {
                encoded += "=\r\n";
                width = 0;
            }
            if (literal) {
                encoded += char(byte);
            } else {
                encoded += '=';
                encoded += hex[byte >> 4];
                encoded += hex[byte & 15];
            }
            width += size;
        }
        out += encoded;
        // The last piece gets no line end here; compose adds one. Text ending in "\n" has an empty
        // last piece, so its own line end is kept.
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}
} // namespace mailtext

std::optional<QByteArray> MailMessage::compose() const {
    // The addresses are checked first because they go into the headers with no folding, quoting or
    // encoding after this.
    if (!isEmailAddress(fromAddress) || !isEmailAddress(toAddress))
        return std::nullopt;
    QByteArray m;
    m += "Date: " + mailtext::dateTime(date) + "\r\n";
    m += "From: <" + fromAddress.toLatin1() + ">\r\n";
    m += "To: " + mailtext::mailbox(toName, toAddress) + "\r\n";
    m += "Subject: " + mailtext::unstructured(subject, 7) + "\r\n";
    m += "Message-ID: <" + messageId.toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=utf-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    m += "\r\n";
    m += mailtext::quotedPrintable(body);
    m += "\r\n";
    return m;
}
