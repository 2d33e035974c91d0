/*
 * Converts the result of a distance check from and to JSON, with decode() and toJson() sharing
 * four keys that must stay in step.
 */
#include "distanceresponse.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

DistanceResponse DistanceResponse::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<DistanceResponse>(v, path);
}

DistanceResponse DistanceResponse::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    DistanceResponse r;
    r.inside = jsonMember<decltype(r.inside)>(o, "inside"_L1, path);
    // The distance and the radius go through different readers: the first is a double, the second
    // a whole number held in qint64.
    r.distanceMeters = jsonDistanceMember<decltype(r.distanceMeters)>(o, "distanceMeters"_L1, path);
    r.radiusMeters = jsonCountMember<decltype(r.radiusMeters)>(o, "radiusMeters"_L1, path);
    r.office = jsonMember<decltype(r.office)>(o, "office"_L1, path);
    return r;
}

QJsonObject DistanceResponse::toJson() const {
    QJsonObject o;
    putJsonMember(o, "inside"_L1, inside);
    putJsonMember(o, "distanceMeters"_L1, distanceMeters);
    putJsonMember(o, "radiusMeters"_L1, radiusMeters);
    putJsonMember(o, "office"_L1, office);
    return o;
}
