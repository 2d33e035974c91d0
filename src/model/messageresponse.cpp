/*
 * Converts a MessageResponse to and from JSON, with both reading entries ending in decode. The
 * declared type of each field decides whether its member may be missing.
 */
#include "messageresponse.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

MessageResponse MessageResponse::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<MessageResponse>(v, path);
}

MessageResponse MessageResponse::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    MessageResponse r;
    // Through decltype, making a field std::optional or not changes its rule here without an edit
    // to this line.
    r.message = jsonMember<decltype(r.message)>(o, "message"_L1, path);
    r.emailVerified = jsonMember<decltype(r.emailVerified)>(o, "emailVerified"_L1, path);
    r.status = jsonMember<decltype(r.status)>(o, "status"_L1, path);
    r.demoCode = jsonMember<decltype(r.demoCode)>(o, "demoCode"_L1, path);
    return r;
}

QJsonObject MessageResponse::toJson() const {
    QJsonObject o;
    // An absent optional leaves its key out, which decode reads back as absent.
    putJsonMember(o, "message"_L1, message);
    putJsonMember(o, "emailVerified"_L1, emailVerified);
    putJsonMember(o, "status"_L1, status);
    putJsonMember(o, "demoCode"_L1, demoCode);
    return o;
}
