/*
 * Converts the state of the current day between JSON and the struct, nested objects included. The
 * same member helpers serve flags, text, the office and the record, with the field's type choosing
 * what is read.
 */
#include "todayresponse.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

TodayResponse TodayResponse::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<TodayResponse>(v, path);
}

TodayResponse TodayResponse::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    TodayResponse r;
    r.workDate = jsonMember<decltype(r.workDate)>(o, "workDate"_L1, path);
    r.open = jsonMember<decltype(r.open)>(o, "open"_L1, path);
    // The type passed here is a whole OfficeBlock, not a text as in PunchResponse.
    r.office = jsonMember<decltype(r.office)>(o, "office"_L1, path);
    // The record is asked for as an optional, while the office beside it is not.
    r.record = jsonMember<decltype(r.record)>(o, "record"_L1, path);
    r.canCheckIn = jsonMember<decltype(r.canCheckIn)>(o, "canCheckIn"_L1, path);
    r.canCheckOut = jsonMember<decltype(r.canCheckOut)>(o, "canCheckOut"_L1, path);
    return r;
}

QJsonObject TodayResponse::toJson() const {
    QJsonObject o;
    putJsonMember(o, "workDate"_L1, workDate);
    putJsonMember(o, "open"_L1, open);
    putJsonMember(o, "office"_L1, office);
    putJsonMember(o, "record"_L1, record);
    putJsonMember(o, "canCheckIn"_L1, canCheckIn);
    putJsonMember(o, "canCheckOut"_L1, canCheckOut);
    return o;
}
