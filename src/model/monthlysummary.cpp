/*
 * Moves a month's figures between JSON and the struct, with one key per field. Reading starts in
 * fromJson, which hands over to the shared decodeValue template; decode then fills a local value
 * field by field, and toJson writes the same keys back. A key renamed in one direction must be
 * renamed in the other, or a written object no longer reads back.
 */
#include "monthlysummary.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

MonthlySummary MonthlySummary::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<MonthlySummary>(v, path);
}

MonthlySummary MonthlySummary::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    MonthlySummary r;
    // decltype takes the type to read from the field's declaration, so a type changed in the
    // header carries over to this call.
    r.month = jsonMember<decltype(r.month)>(o, "month"_L1, path);
    // The numbers all go through the count reader; month, the one text field, uses the general
    // one.
    r.presentDays = jsonCountMember<decltype(r.presentDays)>(o, "presentDays"_L1, path);
    r.lateDays = jsonCountMember<decltype(r.lateDays)>(o, "lateDays"_L1, path);
    r.totalLateMinutes = jsonCountMember<decltype(r.totalLateMinutes)>(o, "totalLateMinutes"_L1, path);
    r.absentDays = jsonCountMember<decltype(r.absentDays)>(o, "absentDays"_L1, path);
    r.leaveDays = jsonCountMember<decltype(r.leaveDays)>(o, "leaveDays"_L1, path);
    r.halfDays = jsonCountMember<decltype(r.halfDays)>(o, "halfDays"_L1, path);
    r.totalWorkingMinutes =
        jsonCountMember<decltype(r.totalWorkingMinutes)>(o, "totalWorkingMinutes"_L1, path);
    return r;
}

QJsonObject MonthlySummary::toJson() const {
    QJsonObject o;
    // The order of these calls does not shape the output, as QJsonObject keeps its keys sorted.
    putJsonMember(o, "month"_L1, month);
    putJsonMember(o, "presentDays"_L1, presentDays);
    putJsonMember(o, "lateDays"_L1, lateDays);
    putJsonMember(o, "totalLateMinutes"_L1, totalLateMinutes);
    putJsonMember(o, "absentDays"_L1, absentDays);
    putJsonMember(o, "leaveDays"_L1, leaveDays);
    putJsonMember(o, "halfDays"_L1, halfDays);
    putJsonMember(o, "totalWorkingMinutes"_L1, totalWorkingMinutes);
    return o;
}
