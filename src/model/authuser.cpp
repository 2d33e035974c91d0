/*
 * Converts the signed-in person from and to JSON. decode() takes each member by its key and passes
 * the path along so that an error can name the place; toJson() writes the same eight keys, which
 * must stay in step with it.
 */
#include "authuser.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

AuthUser AuthUser::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<AuthUser>(v, path);
}

AuthUser AuthUser::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    AuthUser r;
    // The template argument follows the field's declaration: a std::optional field such as phone
    // is decoded as optional, a plain QString such as email as a string.
    r.id = jsonMember<decltype(r.id)>(o, "id"_L1, path);
    r.fullName = jsonMember<decltype(r.fullName)>(o, "fullName"_L1, path);
    r.email = jsonMember<decltype(r.email)>(o, "email"_L1, path);
    r.phone = jsonMember<decltype(r.phone)>(o, "phone"_L1, path);
    r.role = jsonMember<decltype(r.role)>(o, "role"_L1, path);
    r.status = jsonMember<decltype(r.status)>(o, "status"_L1, path);
    r.instituteId = jsonMember<decltype(r.instituteId)>(o, "instituteId"_L1, path);
    r.officeLocationId = jsonMember<decltype(r.officeLocationId)>(o, "officeLocationId"_L1, path);
    return r;
}

QJsonObject AuthUser::toJson() const {
    QJsonObject o;
    putJsonMember(o, "id"_L1, id);
    putJsonMember(o, "fullName"_L1, fullName);
    putJsonMember(o, "email"_L1, email);
    putJsonMember(o, "phone"_L1, phone);
    putJsonMember(o, "role"_L1, role);
    putJsonMember(o, "status"_L1, status);
    putJsonMember(o, "instituteId"_L1, instituteId);
    putJsonMember(o, "officeLocationId"_L1, officeLocationId);
    return o;
}
