/*
 * Translates the result of a punch between JSON and the struct. decode picks a reader by the kind
 * of value: a general one for text, flags and times, one for whole counts and one for the
 * distance. toJson writes the same nine keys through a single helper, so a new field needs a line
 * in both.
 */
#include "punchresponse.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

PunchResponse PunchResponse::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<PunchResponse>(v, path);
}

PunchResponse PunchResponse::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    PunchResponse r;
    r.type = jsonMember<decltype(r.type)>(o, "type"_L1, path);
    r.inside = jsonMember<decltype(r.inside)>(o, "inside"_L1, path);
    r.status = jsonMember<decltype(r.status)>(o, "status"_L1, path);
    // The field type handed over here is std::optional<qint64>, not a bare number, unlike the
    // counts of a monthly summary.
    r.lateMinutes = jsonCountMember<decltype(r.lateMinutes)>(o, "lateMinutes"_L1, path);
    r.workingMinutes = jsonCountMember<decltype(r.workingMinutes)>(o, "workingMinutes"_L1, path);
    r.office = jsonMember<decltype(r.office)>(o, "office"_L1, path);
    // The distance is a double and may have a fraction, so it does not go through the count
    // reader.
    r.distanceMeters = jsonDistanceMember<decltype(r.distanceMeters)>(o, "distanceMeters"_L1, path);
    r.checkInAt = jsonMember<decltype(r.checkInAt)>(o, "checkInAt"_L1, path);
    r.checkOutAt = jsonMember<decltype(r.checkOutAt)>(o, "checkOutAt"_L1, path);
    return r;
}

QJsonObject PunchResponse::toJson() const {
    QJsonObject o;
    putJsonMember(o, "type"_L1, type);
    putJsonMember(o, "inside"_L1, inside);
    putJsonMember(o, "status"_L1, status);
    putJsonMember(o, "lateMinutes"_L1, lateMinutes);
    putJsonMember(o, "workingMinutes"_L1, workingMinutes);
    putJsonMember(o, "office"_L1, office);
    putJsonMember(o, "distanceMeters"_L1, distanceMeters);
    putJsonMember(o, "checkInAt"_L1, checkInAt);
    putJsonMember(o, "checkOutAt"_L1, checkOutAt);
    return o;
}
