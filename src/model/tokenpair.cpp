#include "tokenpair.h"

#include "bearertoken.h"
#include "jsoncodec.h"

using namespace Qt::StringLiterals;

TokenPair TokenPair::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<TokenPair>(v, path);
}

TokenPair TokenPair::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    TokenPair r;
    r.accessToken = jsonMember<decltype(r.accessToken)>(o, "accessToken"_L1, path);
    r.refreshToken = jsonMember<decltype(r.refreshToken)>(o, "refreshToken"_L1, path);
    // Both tokens go into a header later; a value that cannot is an answer the app cannot use.
    requireBearerTokens(r.accessToken, r.refreshToken, path);
    return r;
}

QJsonObject TokenPair::toJson() const {
    QJsonObject o;
    putJsonMember(o, "accessToken"_L1, accessToken);
    putJsonMember(o, "refreshToken"_L1, refreshToken);
    return o;
}
