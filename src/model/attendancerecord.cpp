/*
 * Converts an attendance record from and to JSON. fromJson() passes through decodeValue, while
 * decode() reads the members one by one from an object view and hands the path on for error
 * reports. toJson() writes the same ten keys, so a key renamed in one direction must be renamed in
 * the other.
 */
#include "attendancerecord.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

AttendanceRecord AttendanceRecord::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<AttendanceRecord>(v, path);
}

AttendanceRecord AttendanceRecord::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    AttendanceRecord r;
    // decltype ties each decoder to the field's declaration: changing a field's type in the
    // header, say from optional to plain, changes what is asked of the JSON without an edit here.
    r.id = jsonMember<decltype(r.id)>(o, "id"_L1, path);
    r.workDate = jsonMember<decltype(r.workDate)>(o, "workDate"_L1, path);
    r.status = jsonMember<decltype(r.status)>(o, "status"_L1, path);
    r.checkInAt = jsonMember<decltype(r.checkInAt)>(o, "checkInAt"_L1, path);
    r.checkOutAt = jsonMember<decltype(r.checkOutAt)>(o, "checkOutAt"_L1, path);
    // Minutes and distances have readers of their own; a new numeric field needs the one that
    // matches its kind, not plain jsonMember.
    r.lateMinutes = jsonCountMember<decltype(r.lateMinutes)>(o, "lateMinutes"_L1, path);
    r.earlyLeaveMinutes = jsonCountMember<decltype(r.earlyLeaveMinutes)>(o, "earlyLeaveMinutes"_L1, path);
    r.workingMinutes = jsonCountMember<decltype(r.workingMinutes)>(o, "workingMinutes"_L1, path);
    r.checkInDistanceMeters =
        jsonDistanceMember<decltype(r.checkInDistanceMeters)>(o, "checkInDistanceMeters"_L1, path);
    r.checkOutDistanceMeters =
        jsonDistanceMember<decltype(r.checkOutDistanceMeters)>(o, "checkOutDistanceMeters"_L1, path);
    return r;
}

QJsonObject AttendanceRecord::toJson() const {
    QJsonObject o;
    putJsonMember(o, "id"_L1, id);
    putJsonMember(o, "workDate"_L1, workDate);
    putJsonMember(o, "status"_L1, status);
    putJsonMember(o, "checkInAt"_L1, checkInAt);
    putJsonMember(o, "checkOutAt"_L1, checkOutAt);
    putJsonMember(o, "lateMinutes"_L1, lateMinutes);
    putJsonMember(o, "earlyLeaveMinutes"_L1, earlyLeaveMinutes);
    putJsonMember(o, "workingMinutes"_L1, workingMinutes);
    putJsonMember(o, "checkInDistanceMeters"_L1, checkInDistanceMeters);
    putJsonMember(o, "checkOutDistanceMeters"_L1, checkOutDistanceMeters);
    return o;
}
