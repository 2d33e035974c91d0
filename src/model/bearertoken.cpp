/*
 * Checks tokens from an answer before they may enter a request header, by scanning the text once
 * from the left.
 */
#include "bearertoken.h"

#include "errors.h"
#include "jsonpath.h"

using namespace Qt::StringLiterals;

namespace {

// Explicit ASCII ranges, because QChar::isLetter() would also admit letters outside ASCII.
bool isTokenCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~' || u == u'+' || u == u'/';
}

} // namespace

bool isBearerToken(QStringView token) {
    if (token.size() > maxBearerTokenLength)
        return false;
    // "ab+/==" stops at 4, then at 6, its full size, and passes. "ab=c" stops at 3 of 4 and fails;
    // "==" fails for want of a leading run.
    qsizetype i = 0;
    while (i < token.size() && isTokenCharacter(token[i]))
        ++i;
    if (i == 0)
        return false;
    while (i < token.size() && token[i] == u'=')
        ++i;
    return i == token.size();
}

void requireBearerTokens(QStringView accessToken, QStringView refreshToken, const JsonPath& path) {
    if (!isBearerToken(accessToken))
        throw UnusableTokenError(path.member("accessToken"_L1).toString());
    if (!isBearerToken(refreshToken))
        throw UnusableTokenError(path.member("refreshToken"_L1).toString());
}
