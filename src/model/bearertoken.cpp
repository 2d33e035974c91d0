#include "bearertoken.h"

namespace {

bool isTokenCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~' || u == u'+' || u == u'/';
}

} // namespace

bool isBearerToken(QStringView token) {
    qsizetype i = 0;
    while (i < token.size() && isTokenCharacter(token[i]))
        ++i;
    if (i == 0)
        return false;
    while (i < token.size() && token[i] == u'=')
        ++i;
    return i == token.size();
}
