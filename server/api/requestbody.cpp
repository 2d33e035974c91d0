/*
 * Turns a request's bytes into a JSON object or refuses them with one error for all causes. The
 * first parse is the usual path; only when the parser stops at an illegal number is the body
 * rewritten by zeroUnderflows and parsed once more, and the outcome of that second parse is final.
 */
#include "requestbody.h"

#include "serviceerror.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {
[[noreturn]] void invalidJson() {
    throw ServiceError(400, QStringLiteral("INVALID_JSON"),
                       QStringLiteral("The request body must be a JSON object."));
}

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The body with every number that underflows a double written as 0. Qt's parser refuses such a
// number as malformed; strings are copied as they stand.
QByteArray zeroUnderflows(const QByteArray& body) {
    QByteArray out;
    out.reserve(body.size());
    bool inString = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            out += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < body.size())
                out += body[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            continue;
        }
        qsizetype end = i;
        while (end < body.size() && isNumberChar(body[end]))
            ++end;
        const std::string token(body.constData() + i, size_t(end - i));
        // strtod sets errno on a range error but does not clear it, so an old ERANGE would be
        // taken for this token's.
        errno = 0;
        char* parsedTo = nullptr;
        const double value = std::strtod(token.c_str(), &parsedTo);
        // ERANGE also reports overflow, with a huge value, so 1e400 stays as it is while 1e-400
        // becomes 0. A token not parsed to its end, such as 1e-400-, is left for the parser to
        // refuse.
        const bool underflow =
            errno == ERANGE && std::fabs(value) < 1.0 && parsedTo == token.c_str() + token.size();
        out += underflow ? QByteArray("0") : QByteArray(token.data(), qsizetype(token.size()));
        // The loop's ++i then lands on the first character after the token.
        i = end - 1;
    }
    return out;
}
} // namespace

QJsonObject readRequestBody(const QByteArray& body) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::IllegalNumber)
        document = QJsonDocument::fromJson(zeroUnderflows(body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        invalidJson();
    return document.object();
}
