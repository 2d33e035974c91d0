/*
 * Converts a sign-in answer to a LoginResponse and back. fromJson writes its value out as text and
 * parses it again, so it ends in the same decode as a parsed answer.
 */
#include "loginresponse.h"

#include "bearertoken.h"
#include "jsoncodec.h"

using namespace Qt::StringLiterals;

LoginResponse LoginResponse::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<LoginResponse>(v, path);
}

LoginResponse LoginResponse::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    LoginResponse r;
    // Members are read in order and the first failure throws, so a missing accessToken is reported
    // even when user is malformed too.
    r.accessToken = jsonMember<decltype(r.accessToken)>(o, "accessToken"_L1, path);
    r.refreshToken = jsonMember<decltype(r.refreshToken)>(o, "refreshToken"_L1, path);
    // Both tokens go into a header later; a value that cannot is an answer the app cannot use.
    requireBearerTokens(r.accessToken, r.refreshToken, path);
    r.user = jsonMember<decltype(r.user)>(o, "user"_L1, path);
    return r;
}

QJsonObject LoginResponse::toJson() const {
    QJsonObject o;
    putJsonMember(o, "accessToken"_L1, accessToken);
    putJsonMember(o, "refreshToken"_L1, refreshToken);
    putJsonMember(o, "user"_L1, user);
    return o;
}
