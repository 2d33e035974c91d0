/*
 * Reads an office from a JSON object into a local value and writes it back under the same four
 * keys, which decode and toJson must keep in step.
 */
#include "officeblock.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

OfficeBlock OfficeBlock::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<OfficeBlock>(v, path);
}

OfficeBlock OfficeBlock::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    OfficeBlock r;
    r.name = jsonMember<decltype(r.name)>(o, "name"_L1, path);
    // Both times are QString fields, so they are read as text and no time of day is parsed here.
    r.checkInTime = jsonMember<decltype(r.checkInTime)>(o, "checkInTime"_L1, path);
    r.checkOutTime = jsonMember<decltype(r.checkOutTime)>(o, "checkOutTime"_L1, path);
    // A whole number in the struct, hence the count reader and not the one for distances.
    r.radiusMeters = jsonCountMember<decltype(r.radiusMeters)>(o, "radiusMeters"_L1, path);
    return r;
}

QJsonObject OfficeBlock::toJson() const {
    QJsonObject o;
    putJsonMember(o, "name"_L1, name);
    putJsonMember(o, "checkInTime"_L1, checkInTime);
    putJsonMember(o, "checkOutTime"_L1, checkOutTime);
    putJsonMember(o, "radiusMeters"_L1, radiusMeters);
    return o;
}
