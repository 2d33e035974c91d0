/*
 * Maps the sign-up answer to and from JSON under six keys. fromJson delegates to decodeValue,
 * decode builds a local value that is returned only once each field has been read, and toJson uses
 * the same keys in reverse.
 */
#include "signupresponse.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

SignupResponse SignupResponse::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<SignupResponse>(v, path);
}

SignupResponse SignupResponse::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    SignupResponse r;
    // The message is the one field read as a plain QString; the other five pass an optional type
    // to the reader.
    r.message = jsonMember<decltype(r.message)>(o, "message"_L1, path);
    r.status = jsonMember<decltype(r.status)>(o, "status"_L1, path);
    r.emailVerified = jsonMember<decltype(r.emailVerified)>(o, "emailVerified"_L1, path);
    r.employeeId = jsonMember<decltype(r.employeeId)>(o, "employeeId"_L1, path);
    r.email = jsonMember<decltype(r.email)>(o, "email"_L1, path);
    r.demoCode = jsonMember<decltype(r.demoCode)>(o, "demoCode"_L1, path);
    return r;
}

QJsonObject SignupResponse::toJson() const {
    QJsonObject o;
    putJsonMember(o, "message"_L1, message);
    putJsonMember(o, "status"_L1, status);
    putJsonMember(o, "emailVerified"_L1, emailVerified);
    putJsonMember(o, "employeeId"_L1, employeeId);
    putJsonMember(o, "email"_L1, email);
    putJsonMember(o, "demoCode"_L1, demoCode);
    return o;
}
