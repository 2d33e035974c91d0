// Decoding every wire record by the common rules, lists and optional answers, the values that reach
// QML, and the way back through toJson().
#include "attendancerecord.h"
#include "authuser.h"
#include "distanceresponse.h"
#include "jsoncodec.h"
#include "loginresponse.h"
#include "messageresponse.h"
#include "monthlysummary.h"
#include "officeblock.h"
#include "punchresponse.h"
#include "signupresponse.h"
#include "todayresponse.h"
#include "tokenpair.h"

#include <QJsonDocument>
#include <QMetaProperty>
#include <QTest>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using Decoder = QJsonValue (*)(const QByteArray&);

// Decodes as T and writes the result back, so one expected JSON value checks every field at once:
// an absent optional is an omitted member, a present LenientDouble without a number is null.
template<class T>
QJsonValue decodeAndEncode(const QByteArray& body) {
    // A DecodeError from decodeJson() passes straight through to decode(), which catches it, so
    // encodeValue() sees only a finished value.
    return encodeValue(decodeJson<T>(body));
}

// A data row cannot carry a C++ type, so it carries a name and this table turns it into the
// matching decodeAndEncode instantiation. The table is built on the first call and lives until the
// program ends, which keeps the returned reference valid. A record type needs an entry here before
// decode_data() can name it; value() gives a null pointer for an unknown name, and decode() stops
// on that.
const QHash<QString, Decoder>& decoders() {
    static const QHash<QString, Decoder> all = {
        {u"AuthUser"_s, &decodeAndEncode<AuthUser>},
        {u"LoginResponse"_s, &decodeAndEncode<LoginResponse>},
        {u"TokenPair"_s, &decodeAndEncode<TokenPair>},
        {u"SignupResponse"_s, &decodeAndEncode<SignupResponse>},
        {u"MessageResponse"_s, &decodeAndEncode<MessageResponse>},
        {u"OfficeBlock"_s, &decodeAndEncode<OfficeBlock>},
        {u"TodayResponse"_s, &decodeAndEncode<TodayResponse>},
        {u"AttendanceRecord"_s, &decodeAndEncode<AttendanceRecord>},
        {u"DistanceResponse"_s, &decodeAndEncode<DistanceResponse>},
        {u"PunchResponse"_s, &decodeAndEncode<PunchResponse>},
        {u"MonthlySummary"_s, &decodeAndEncode<MonthlySummary>},
        {u"list of AttendanceRecord"_s, &decodeAndEncode<QList<AttendanceRecord>>},
        {u"history answer"_s, &decodeAndEncode<SkippingList<AttendanceRecord>>},
        {u"optional AuthUser"_s, &decodeAndEncode<std::optional<AuthUser>>},
        {u"optional TodayResponse"_s, &decodeAndEncode<std::optional<TodayResponse>>},
        {u"optional DistanceResponse"_s, &decodeAndEncode<std::optional<DistanceResponse>>},
        {u"optional MonthlySummary"_s, &decodeAndEncode<std::optional<MonthlySummary>>},
    };
    return all;
}

// The compact JSON text of a value, for use as an answer body. QJsonDocument takes only an object
// or an array at its top, so the other kinds go through an array whose brackets are cut off again.
QByteArray text(const QJsonValue& v) {
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // The number 7 becomes [7], three bytes, and mid(1, 1) leaves 7; null becomes [null] and
    // leaves null.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// A copy of `o` with `key` set to `value`, or removed when `value` is undefined.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value) {
    // Undefined and Null are different requests: Null is inserted and produces a member written as
    // null, which the rows for null members depend on. The object is a by-value parameter, so
    // calls can be nested and the caller's object stays as it was.
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

QJsonObject without(QJsonObject o, const QString& key) {
    o.remove(key);
    return o;
}

// `o` with `count` extra members x00, x01, ...
QJsonObject manyMembers(QJsonObject o, int count) {
    // The number is padded with zeros to two digits, so 3 gives x03. QJsonObject keeps its keys
    // sorted, so for record() these come after workingMinutes, the last of its own keys, in the
    // text.
    for (int i = 0; i < count; ++i)
        o.insert(u"x%1"_s.arg(i, 2, 10, QChar(u'0')), i);
    return o;
}

QJsonObject authUser() {
    return {{"id", "u-1"},
            {"fullName", "Ada Lovelace"},
            {"email", "ada@example.com"},
            {"phone", "+44 20 7946 0000"},
            {"role", "EMPLOYEE"},
            {"status", "APPROVED"},
            {"instituteId", "inst-7"},
            {"officeLocationId", "off-3"}};
}

// emailVerified is false here, and false has to come back as a member: an encoder that took it for
// absent would fail the row that expects this object unchanged.
QJsonObject signup() {
    return {{"message", "Account created"}, {"status", "PENDING"},       {"emailVerified", false},
            {"employeeId", "emp-9"},        {"email", "ada@example.com"}, {"demoCode", "123456"}};
}

QJsonObject officeBlock() {
    return {{"name", "Head Office"}, {"checkInTime", "09:00:00"}, {"checkOutTime", "17:30:00"}, {"radiusMeters", 150}};
}

// The dates are written as the encoder writes them, in UTC with three digits of milliseconds and a
// Z, because rows expect this object back unchanged. Another spelling of the same instant would
// decode but no longer match. The zero in earlyLeaveMinutes likewise has to return as a zero and
// not as a missing member.
QJsonObject record() {
    return {{"id", "r-1"},
            {"workDate", "2025-03-14"},
            {"status", "LATE"},
            {"checkInAt", "2025-03-14T09:05:00.123Z"},
            {"checkOutAt", "2025-03-14T17:40:00.000Z"},
            {"lateMinutes", 5},
            {"earlyLeaveMinutes", 0},
            {"workingMinutes", 515},
            {"checkInDistanceMeters", 12.5},
            {"checkOutDistanceMeters", 30}};
}

QJsonObject minimalRecord() {
    return {{"id", "r-2"}, {"workDate", "2025-03-13"}, {"status", "ABSENT"}};
}

QJsonObject today() {
    return {{"workDate", "2025-03-14"}, {"open", true},        {"office", officeBlock()},
            {"record", record()},       {"canCheckIn", false}, {"canCheckOut", true}};
}

QJsonObject distance() {
    return {{"inside", true}, {"distanceMeters", 42.25}, {"radiusMeters", 150}, {"office", "Head Office"}};
}

QJsonObject punch() {
    return {{"type", "IN"},
            {"inside", true},
            {"status", "ON_TIME"},
            {"lateMinutes", 0},
            {"workingMinutes", 0},
            {"office", "Head Office"},
            {"distanceMeters", 8.5},
            {"checkInAt", "2025-03-14T08:59:00.000Z"},
            {"checkOutAt", "2025-03-14T17:00:00.000Z"}};
}

QJsonObject summary() {
    return {{"month", "2025-03"},  {"presentDays", 10}, {"lateDays", 2},  {"totalLateMinutes", 17},
            {"absentDays", 1},     {"leaveDays", 3},    {"halfDays", 1},  {"totalWorkingMinutes", 4800}};
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

// Four of the tests work from a table: the slot with _data in its name adds the rows and its
// partner runs once for each. decode() compares JSON with JSON, which checks a whole record in one
// step but cannot show the C++ side. fieldValues() and qmlProperties() therefore look at members
// and properties directly, and roundTrip() starts from C++ values instead of text.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void fieldValues();
    void utf8Text();
    void lastOfRepeatedMembers_data();
    void lastOfRepeatedMembers();
    void scalarAnswers_data();
    void scalarAnswers();
    void qmlProperties_data();
    void qmlProperties();
    void roundTrip();
    void toJsonOmitsAbsentOptionals();
};

// Each row names a decoder, a body and either the JSON expected back or the path of the error. An
// error path joins members with dots and gives list elements as a zero-based index in brackets,
// such as user.role or [2].status; it is empty when the answer as a whole is at fault.
void TestRecords::decode_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("expected"); // undefined: decoding fails
    QTest::addColumn<QString>("errorPath");

    // Undefined can mark failure because JSON text has no such value. Null could not do so, since
    // the optional rows near the end expect null as a proper result.
    const QJsonValue fails(QJsonValue::Undefined);
    auto ok = [](const char* name, const QString& type, const QJsonValue& body, const QJsonValue& expected) {
        QTest::newRow(name) << type << text(body) << expected << QString();
    };
    // A row that fails. The body is raw bytes, so it can be text that no QJsonValue would produce,
    // such as an unfinished object or an empty body.
    auto bad = [&](const char* name, const QString& type, const QByteArray& body, const QString& path) {
        QTest::newRow(name) << type << body << fails << path;
    };

    const QString user = u"AuthUser"_s;
    ok("user: all members", user, authUser(), authUser());
    // Two changes, one visible result: nickname is unknown and disappears, while the new role must
    // come through. The row would fail if unknown members were kept or caused an error.
    ok("user: extra members ignored", user, with(with(authUser(), "nickname", "ada"), "role", "ADMIN"),
       with(authUser(), "role", "ADMIN"));
    ok("user: without phone", user, without(authUser(), "phone"), without(authUser(), "phone"));
    // For an optional member, null and absence mean the same, and both are written back as an
    // omitted member. For a required one such as role, null fails just as absence does, as the
    // rows below show.
    ok("user: phone null", user, with(authUser(), "phone", QJsonValue::Null), without(authUser(), "phone"));
    ok("user: all optionals null", user,
       with(with(with(authUser(), "phone", QJsonValue::Null), "instituteId", QJsonValue::Null), "officeLocationId",
            QJsonValue::Null),
       without(without(without(authUser(), "phone"), "instituteId"), "officeLocationId"));
    bad("user: without role", user, text(without(authUser(), "role")), u"role"_s);
    bad("user: role null", user, text(with(authUser(), "role", QJsonValue::Null)), u"role"_s);
    bad("user: id a number", user, text(with(authUser(), "id", 7)), u"id"_s);
    // An optional member may be missing, but if it is present with the wrong kind of value the
    // decode fails; the number is not turned into text.
    bad("user: phone a number", user, text(with(authUser(), "phone", 442079460000LL)), u"phone"_s);
    bad("user: an array", user, "[]", QString());
    bad("user: null", user, "null", QString());
    bad("user: malformed", user, "{\"id\":", QString());
    bad("user: empty body", user, "", QString());

    const QString login = u"LoginResponse"_s;
    const QJsonObject loginBody{{"accessToken", "a.b.c"}, {"refreshToken", "r.s.t"}, {"user", authUser()}};
    ok("login: all members", login, loginBody, loginBody);
    // The error inside the nested user comes out with the outer member in front, as user.role.
    // When user itself is missing or is not an object, the next rows expect the path to end at
    // user.
    bad("login: user without role", login, text(with(loginBody, "user", without(authUser(), "role"))),
        u"user.role"_s);
    bad("login: without user", login, text(without(loginBody, "user")), u"user"_s);
    bad("login: user a string", login, text(with(loginBody, "user", "u-1")), u"user"_s);
    // A token goes into a header later: one that may not is an answer the app cannot use.
    bad("login: accessToken with CR LF", login, text(with(loginBody, "accessToken", "a\r\nX-Injected: yes")),
        u"accessToken"_s);
    bad("login: refreshToken empty", login, text(with(loginBody, "refreshToken", "")), u"refreshToken"_s);

    const QString pair = u"TokenPair"_s;
    const QJsonObject pairBody{{"accessToken", "a2"}, {"refreshToken", "r2"}};
    ok("pair: both tokens", pair, with(pairBody, "expiresIn", 900), pairBody);
    bad("pair: without refreshToken", pair, text(without(pairBody, "refreshToken")), u"refreshToken"_s);
    bad("pair: accessToken null", pair, text(with(pairBody, "accessToken", QJsonValue::Null)), u"accessToken"_s);
    bad("pair: refreshToken with a space", pair, text(with(pairBody, "refreshToken", "r 2")),
        u"refreshToken"_s);
    // A token goes out with every request: 4 KiB is the most taken.
    ok("pair: access token of 4096", pair, with(pairBody, "accessToken", QString(4096, u'a')),
       with(pairBody, "accessToken", QString(4096, u'a')));
    bad("pair: access token of 4097", pair, text(with(pairBody, "accessToken", QString(4097, u'a'))),
        u"accessToken"_s);
    // 8 << 20 is 8388608 characters. The row shows that the refresh token inside a login answer is
    // bounded too, and not only the access token of a pair.
    bad("login: refresh token of 8 MiB", login,
        text(with(loginBody, "refreshToken", QString(8 << 20, u'r'))), u"refreshToken"_s);

    const QString signupType = u"SignupResponse"_s;
    const QJsonObject signupMinimal{{"message", "Account created"}};
    ok("signup: all members", signupType, signup(), signup());
    ok("signup: message only", signupType, signupMinimal, signupMinimal);
    bad("signup: without message", signupType, text(without(signup(), "message")), u"message"_s);
    // Only true and false are booleans: neither the text "true" nor, in the next row, the number 1
    // is converted.
    bad("signup: emailVerified a string", signupType, text(with(signup(), "emailVerified", "true")),
        u"emailVerified"_s);
    bad("signup: emailVerified 1", signupType, text(with(signup(), "emailVerified", 1)), u"emailVerified"_s);

    const QString message = u"MessageResponse"_s;
    const QJsonObject messageBody{
        {"message", "Code sent"}, {"emailVerified", true}, {"status", "PENDING"}, {"demoCode", "654321"}};
    ok("message: all members", message, messageBody, messageBody);
    ok("message: empty object", message, QJsonObject(), QJsonObject());
    ok("message: message null", message, QJsonObject{{"message", QJsonValue::Null}}, QJsonObject());
    bad("message: demoCode a number", message, text(with(messageBody, "demoCode", 654321)), u"demoCode"_s);
    bad("message: a string", message, "\"Code sent\"", QString());

    const QString office = u"OfficeBlock"_s;
    ok("office: all members", office, officeBlock(), officeBlock());
    ok("office: integral radius in exponent form", office, with(officeBlock(), "radiusMeters", 1.5e2),
       officeBlock());
    bad("office: radius 150.5", office, R"({"name":"H","checkInTime":"09:00","checkOutTime":"17:00","radiusMeters":150.5})",
        u"radiusMeters"_s);
    bad("office: negative radius", office, text(with(officeBlock(), "radiusMeters", -1)), u"radiusMeters"_s);
    // radiusMeters is not lenient: text holding a number fails here, though the same text in a
    // distance of an AttendanceRecord would be read.
    bad("office: radius a string", office, text(with(officeBlock(), "radiusMeters", "150")), u"radiusMeters"_s);

    const QString todayType = u"TodayResponse"_s;
    ok("today: with record", todayType, today(), today());
    ok("today: without record", todayType, without(today(), "record"), without(today(), "record"));
    ok("today: record null", todayType, with(today(), "record", QJsonValue::Null), without(today(), "record"));
    // An optional record that is present is decoded in full. A fault inside it fails the whole
    // answer and is not treated as if the record were absent; being optional adds nothing to the
    // path.
    bad("today: record without status", todayType, text(with(today(), "record", without(record(), "status"))),
        u"record.status"_s);
    bad("today: record with a bad date", todayType,
        text(with(today(), "record", with(record(), "checkInAt", "2025-03-14"))), u"record.checkInAt"_s);
    bad("today: open a string", todayType, text(with(today(), "open", "true")), u"open"_s);
    bad("today: without office", todayType, text(without(today(), "office")), u"office"_s);
    bad("today: office radius fractional", todayType,
        text(with(today(), "office", with(officeBlock(), "radiusMeters", 150.5))), u"office.radiusMeters"_s);
    bad("today: null when not optional", todayType, "null", QString());

    const QString recordType = u"AttendanceRecord"_s;
    ok("record: all members", recordType, record(), record());
    ok("record: required members only", recordType, minimalRecord(), minimalRecord());
    ok("record: distances as numeric strings", recordType,
       with(with(record(), "checkInDistanceMeters", "12.5"), "checkOutDistanceMeters", "1e3"),
       with(with(record(), "checkInDistanceMeters", 12.5), "checkOutDistanceMeters", 1000));
    // Present but not a number: the field is there, its value is absent (written back as null).
    ok("record: distance of letters", recordType, with(record(), "checkInDistanceMeters", "near"),
       with(record(), "checkInDistanceMeters", QJsonValue::Null));
    ok("record: distance a bool", recordType, with(record(), "checkInDistanceMeters", true),
       with(record(), "checkInDistanceMeters", QJsonValue::Null));
    // A distance has three states in a record: null or missing gives no LenientDouble and is
    // omitted, a number is kept, and letters or a bool, as above, give a LenientDouble without a
    // number, which is written as null.
    ok("record: distance null", recordType, with(record(), "checkInDistanceMeters", QJsonValue::Null),
       without(record(), "checkInDistanceMeters"));
    // 14:35 at five and a half hours ahead of UTC is 09:05 UTC, and 09:40 at eight hours behind is
    // 17:40 UTC. The offset itself is not kept.
    ok("record: dates with offsets become UTC", recordType,
       with(with(record(), "checkInAt", "2025-03-14T14:35:00+05:30"), "checkOutAt", "2025-03-14T09:40:00-08:00"),
       with(with(record(), "checkInAt", "2025-03-14T09:05:00.000Z"), "checkOutAt", "2025-03-14T17:40:00.000Z"));
    // Minutes are counts, exact where QML holds them; distances lie on the Earth.
    ok("record: largest count", recordType, with(minimalRecord(), "workingMinutes", (qint64(1) << 53) - 1),
       with(minimalRecord(), "workingMinutes", (qint64(1) << 53) - 1));
    bad("record: workingMinutes 2^53", recordType, text(with(minimalRecord(), "workingMinutes", qint64(1) << 53)),
        u"workingMinutes"_s);
    bad("record: largest integer", recordType,
        text(with(minimalRecord(), "workingMinutes", std::numeric_limits<qint64>::max())), u"workingMinutes"_s);
    bad("record: lateMinutes -1", recordType, text(with(record(), "lateMinutes", -1)), u"lateMinutes"_s);
    bad("record: earlyLeaveMinutes -5", recordType, text(with(record(), "earlyLeaveMinutes", -5)),
        u"earlyLeaveMinutes"_s);
    // 20040001 is one more than the distance DistanceResponse still takes further down. In a
    // record an out-of-range distance costs only its number, and the limits also hold for a number
    // that came as text, here "-3".
    ok("record: distance beyond the Earth reads as none", recordType,
       with(with(record(), "checkInDistanceMeters", 20040001), "checkOutDistanceMeters", "-3"),
       with(with(record(), "checkInDistanceMeters", QJsonValue::Null), "checkOutDistanceMeters",
            QJsonValue::Null));
    bad("record: checkInAt with a space", recordType, text(with(record(), "checkInAt", "2025-03-14 09:05:00")),
        u"checkInAt"_s);
    bad("record: checkOutAt a number", recordType, text(with(record(), "checkOutAt", 1741943100)), u"checkOutAt"_s);
    bad("record: lateMinutes fractional", recordType, text(with(record(), "lateMinutes", 1.5)), u"lateMinutes"_s);
    bad("record: lateMinutes a string", recordType, text(with(record(), "lateMinutes", "5")), u"lateMinutes"_s);
    bad("record: workingMinutes beyond 64 bits", recordType,
        R"({"id":"r","workDate":"2025-03-14","status":"LATE","workingMinutes":9223372036854775808})",
        u"workingMinutes"_s);
    bad("record: without status", recordType, text(without(record(), "status")), u"status"_s);
    // id, workDate and status are all missing, and the path names id: one failure is reported, not
    // a list of them.
    bad("record: empty object", recordType, "{}", u"id"_s);
    // Members are found by their stored key text; keys that are not plain ASCII, long ones and many
    // members change how, never what.
    ok("record: another member with a key of the same length", recordType, with(record(), "userId", "u-1"),
       record());
    // statuz has the length of status and differs in the last letter, so a comparison by length or
    // by the first letters alone would accept it. It counts as an unknown member, which leaves
    // status missing.
    bad("record: a key one letter off", recordType, text(with(without(record(), "status"), "statuz", "LATE")),
        u"status"_s);
    ok("record: a non-ASCII key beside", recordType, with(record(), u"remarqu\u00e9"_s, "oui"), record());
    bad("record: a non-ASCII key, status missing", recordType,
        text(with(without(record(), "status"), u"stat\u00fcs"_s, "LATE")), u"status"_s);
    ok("record: a long key beside", recordType, with(record(), u"aMemberNameOfMoreThanThirtyTwoLetters"_s, 1),
       record());
    ok("record: forty more members", recordType, manyMembers(record(), 40), record());
    bad("record: forty more members, status missing", recordType, text(manyMembers(without(record(), "status"), 40)),
        u"status"_s);
    // Text outside ASCII is kept in another form by the parser.
    ok("record: non-ASCII text", recordType, with(record(), "id", u"r\u00e9c-\u4e00"_s),
       with(record(), "id", u"r\u00e9c-\u4e00"_s));
    ok("record: distance in non-ASCII digits", recordType, with(record(), "checkInDistanceMeters", u"\uff11\uff12"_s),
       with(record(), "checkInDistanceMeters", QJsonValue::Null));
    bad("record: checkInAt with a non-ASCII zone", recordType,
        text(with(record(), "checkInAt", u"2025-03-14T09:05:00\uff3a"_s)), u"checkInAt"_s);
    // The é stands where the T belongs, so the text keeps the length of a valid date and has to be
    // refused by its content.
    bad("record: checkInAt with a Latin-1 letter", recordType,
        text(with(record(), "checkInAt", u"2025-03-14\u00e909:05:00Z"_s)), u"checkInAt"_s);

    const QString distanceType = u"DistanceResponse"_s;
    ok("distance: all members", distanceType, distance(), distance());
    ok("distance: integral distance", distanceType, with(distance(), "distanceMeters", 120),
       with(distance(), "distanceMeters", 120.0));
    ok("distance: without office", distanceType, without(distance(), "office"), without(distance(), "office"));
    ok("distance: half the Earth round", distanceType, with(distance(), "distanceMeters", 20040000),
       with(distance(), "distanceMeters", 20040000.0));
    // Half a metre over the limit fails the whole answer, unlike in a record, because
    // distanceMeters is a plain number here and has no state for a missing one.
    bad("distance: beyond half the Earth", distanceType, text(with(distance(), "distanceMeters", 20040000.5)),
        u"distanceMeters"_s);
    bad("distance: negative distance", distanceType, text(with(distance(), "distanceMeters", -0.5)),
        u"distanceMeters"_s);
    bad("distance: negative radius", distanceType, text(with(distance(), "radiusMeters", -150)), u"radiusMeters"_s);
    bad("distance: radius 150.5", distanceType, text(with(distance(), "radiusMeters", 150.5)), u"radiusMeters"_s);
    // 1e300 has no fraction, so a check for whole numbers alone would let it through. Its size
    // must be tested before conversion, since turning a double that is out of range into an
    // integer is undefined in C++.
    bad("distance: radius 1e300", distanceType, text(with(distance(), "radiusMeters", 1e300)), u"radiusMeters"_s);
    bad("distance: inside 1", distanceType, text(with(distance(), "inside", 1)), u"inside"_s);
    bad("distance: distance a numeric string", distanceType, text(with(distance(), "distanceMeters", "120")),
        u"distanceMeters"_s);

    const QString punchType = u"PunchResponse"_s;
    const QJsonObject punchMinimal{{"type", "OUT"}, {"inside", false}};
    ok("punch: all members", punchType, punch(), punch());
    ok("punch: required members only", punchType, punchMinimal, punchMinimal);
    ok("punch: distance null", punchType, with(punch(), "distanceMeters", QJsonValue::Null),
       without(punch(), "distanceMeters"));
    bad("punch: negative workingMinutes", punchType, text(with(punch(), "workingMinutes", -1)),
        u"workingMinutes"_s);
    bad("punch: distance 30,000 km", punchType, text(with(punch(), "distanceMeters", 3e7)), u"distanceMeters"_s);
    bad("punch: without type", punchType, text(without(punch(), "type")), u"type"_s);
    bad("punch: distance a string", punchType, text(with(punch(), "distanceMeters", "8.5")), u"distanceMeters"_s);
    // Without a zone the text does not say which instant is meant, so it is refused and not taken
    // as local time or UTC.
    bad("punch: checkOutAt without zone", punchType, text(with(punch(), "checkOutAt", "2025-03-14T17:00:00")),
        u"checkOutAt"_s);

    const QString summaryType = u"MonthlySummary"_s;
    ok("summary: all members", summaryType, summary(), summary());
    ok("summary: zeros", summaryType,
       QJsonObject{{"month", "2025-03"}, {"presentDays", 0}, {"lateDays", 0}, {"totalLateMinutes", 0},
                   {"absentDays", 0}, {"leaveDays", 0}, {"halfDays", 0}, {"totalWorkingMinutes", 0}},
       QJsonObject{{"month", "2025-03"}, {"presentDays", 0}, {"lateDays", 0}, {"totalLateMinutes", 0},
                   {"absentDays", 0}, {"leaveDays", 0}, {"halfDays", 0}, {"totalWorkingMinutes", 0}});
    bad("summary: total beyond what fits", summaryType,
        text(with(summary(), "totalWorkingMinutes", std::numeric_limits<qint64>::max())),
        u"totalWorkingMinutes"_s);
    bad("summary: negative absentDays", summaryType, text(with(summary(), "absentDays", -1)), u"absentDays"_s);
    bad("summary: negative totalLateMinutes", summaryType, text(with(summary(), "totalLateMinutes", -17)),
        u"totalLateMinutes"_s);
    bad("summary: without halfDays", summaryType, text(without(summary(), "halfDays")), u"halfDays"_s);
    bad("summary: lateDays null", summaryType, text(with(summary(), "lateDays", QJsonValue::Null)), u"lateDays"_s);
    bad("summary: lateDays true", summaryType, text(with(summary(), "lateDays", true)), u"lateDays"_s);

    const QString history = u"list of AttendanceRecord"_s;
    const QJsonArray three{record(), minimalRecord(), with(record(), "id", "r-3")};
    ok("history: empty", history, QJsonArray(), QJsonArray());
    ok("history: order kept", history, three, three);
    QJsonArray thirdWithoutStatus = three;
    thirdWithoutStatus[2] = without(record(), "status");
    // In a plain list one bad element fails the entire list, and the index in the path tells
    // which. When the element itself is of the wrong kind, as in a row below, the path stops at
    // the index.
    bad("history: one element without status", history, text(thirdWithoutStatus), u"[2].status"_s);
    QJsonArray secondWithBadDate = three;
    secondWithBadDate[1] = with(minimalRecord(), "checkInAt", "yesterday");
    bad("history: one element with a bad date", history, text(secondWithBadDate), u"[1].checkInAt"_s);
    bad("history: an element not an object", history, text(QJsonArray{record(), "r-2"}), u"[1]"_s);
    bad("history: an object", history, text(record()), QString());
    bad("history: null", history, "null", QString());

    // The history answer: a record that does not decode fails only itself.
    const QString answer = u"history answer"_s;
    ok("history answer: order kept", answer, three, three);
    QJsonArray middleOutOfRange = three;
    // The text has the right shape, but February has no day 30, so the rejection has to come from
    // the calendar and not from the pattern. The same minimal record without this member decodes
    // in the row before.
    middleOutOfRange[1] = with(minimalRecord(), "checkInAt", "2025-02-30T09:00:00Z");
    ok("history answer: a date out of range drops its record", answer, middleOutOfRange,
       QJsonArray{three[0], three[2]});
    // Five elements, one survivor: the text r-0 is not an object, the second has no id, the fourth
    // has a negative count and the last is null. Each fails by itself and the good record in the
    // middle is kept.
    ok("history answer: every kind of bad record dropped", answer,
       QJsonArray{"r-0", without(record(), "id"), record(), with(record(), "workingMinutes", -1), QJsonValue::Null},
       QJsonArray{record()});
    bad("history answer: an object", answer, text(record()), QString());
    bad("history answer: null", answer, "null", QString());

    // At the top there is no member to leave out, so an absent optional is written as null.
    ok("optional today: null", u"optional TodayResponse"_s, QJsonValue::Null, QJsonValue(QJsonValue::Null));
    ok("optional distance: null", u"optional DistanceResponse"_s, QJsonValue::Null, QJsonValue(QJsonValue::Null));
    ok("optional summary: null", u"optional MonthlySummary"_s, QJsonValue::Null, QJsonValue(QJsonValue::Null));
    ok("optional user: a user", u"optional AuthUser"_s, authUser(), authUser());
    bad("optional summary: missing member", u"optional MonthlySummary"_s, text(without(summary(), "month")),
        u"month"_s);
    bad("optional today: empty body", u"optional TodayResponse"_s, "", QString());
    bad("optional today: a number", u"optional TodayResponse"_s, "0", QString());
}

void TestRecords::decode() {
    QFETCH(QString, type);
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, expected);
    QFETCH(QString, errorPath);

    const Decoder decoder = decoders().value(type);
    QVERIFY2(decoder, qPrintable(type));
    if (expected.isUndefined()) {
        // QFAIL does not raise a DecodeError, so reaching it cannot be mistaken for the expected
        // failure that is caught below.
        try {
            const QJsonValue got = decoder(body);
            QFAIL(qPrintable(u"decoded although it should fail: "_s + QString::fromUtf8(text(got))));
        } catch (const DecodeError& e) {
            QCOMPARE(e.path, errorPath);
            QVERIFY(!e.description.isEmpty());
        }
    } else {
        // An unexpected DecodeError is turned into a test failure that names the path and the
        // reason, since an exception leaving the slot would say neither and could end the run.
        try {
            QCOMPARE(decoder(body), expected);
        } catch (const DecodeError& e) {
            QFAIL(qPrintable(u"failed at '%1': %2"_s.arg(e.path, e.description)));
        }
    }
}

void TestRecords::fieldValues() {
    // The replacement edits the finished text: 09:05:00.123Z becomes 14:35:00.123+05:30, the same
    // instant written with an offset. The expected value below is therefore still 09:05 UTC.
    const auto r = decodeJson<AttendanceRecord>(text(with(with(record(), "checkInDistanceMeters", "12.5"),
                                                           "checkOutDistanceMeters", "far"))
                                                      .replace("09:05:00.123Z", "14:35:00.123+05:30"));
    QVERIFY(r.checkInAt);
    QCOMPARE(*r.checkInAt, utc(2025, 3, 14, 9, 5, 0, 123));
    // QDateTime equality compares instants, so the line before would also pass for a value kept
    // with its offset; the time spec is checked separately.
    QCOMPARE(r.checkInAt->timeSpec(), Qt::UTC);
    QCOMPARE(r.checkInDistanceMeters, std::optional(LenientDouble{12.5}));
    // Two layers: the outer optional says that the member was there, the inner value that it held
    // a number. The text "far" fills only the first.
    QVERIFY(r.checkOutDistanceMeters.has_value());
    QVERIFY(!r.checkOutDistanceMeters->value.has_value());
    QCOMPARE(r.lateMinutes, std::optional<qint64>(5));

    const auto d = decodeJson<DistanceResponse>(R"({"inside":false,"distanceMeters":120,"radiusMeters":150})");
    QCOMPARE(d.distanceMeters, 120.0);
    QCOMPARE(d.radiusMeters, qint64(150));
    QVERIFY(!d.inside);
    QVERIFY(!d.office);

    const auto u = decodeJson<AuthUser>(text(without(authUser(), "phone")));
    QCOMPARE(u.fullName, u"Ada Lovelace"_s);
    QVERIFY(!u.phone);

    // The lambda is called at once and hands the caught error out of the catch block. If nothing
    // is thrown it returns an error with an empty path, and the comparison that follows fails.
    const auto bad = [] {
        try {
            decodeJson<AttendanceRecord>(text(with(record(), "checkInAt", "2025-03-14 09:05:00")));
        } catch (const DecodeError& e) {
            return e;
        }
        return DecodeError({}, {});
    }();
    QCOMPARE(bad.path, u"checkInAt"_s);
    QCOMPARE(bad.errorDescription(), u"Bad date: 2025-03-14 09:05:00"_s);
}

// Text outside ASCII, raw or escaped, in keys, strings, dates and numeric strings: read as UTF-8
// and compared as the decoded text, never as its escaped form.
void TestRecords::utf8Text() {
    const QJsonObject json = with(with(with(record(), "id", u"r\u00e9c-1"_s), u"remarqu\u00e9"_s, "oui"),
                                  "checkOutDistanceMeters", "12.5");
    const AttendanceRecord r = decodeJson<AttendanceRecord>(text(json));
    QCOMPARE(r.id, u"r\u00e9c-1"_s);
    QCOMPARE(r.checkOutDistanceMeters, std::optional(LenientDouble{12.5}));
    QByteArray escaped = text(json);
    // In UTF-8, é is the two bytes c3 a9. The literal is split after \xa9 because a hexadecimal
    // escape takes every hex digit that follows, and the c of c-1 would become part of it.
    escaped.replace("r\xc3\xa9" "c-1", "r\\u00e9c-1");
    // Guards the next comparison: had the replacement matched nothing, the two texts would be
    // equal and prove nothing about escapes.
    QVERIFY(escaped.contains("\\u00e9"));
    QCOMPARE(decodeJson<AttendanceRecord>(escaped), r);
    QCOMPARE(decodeJson<AttendanceRecord>(QByteArray(text(json)).replace("\"status\"", "\"st\\u0061tus\"")), r);

    const QByteArray noStatus = text(with(without(json, "status"), u"stat\u00fcs"_s, "LATE"));
    const QByteArray badDate = text(with(json, "checkInAt", u"2025-03-14\u00e909:05:00Z"_s));
    const QByteArray oddDistance = text(with(json, "checkInDistanceMeters", u"12\u00b5"_s));
    QVERIFY(!decodeJson<AttendanceRecord>(oddDistance).checkInDistanceMeters->value);
    for (const auto& [body, path] : {std::pair(noStatus, u"status"_s), std::pair(badDate, u"checkInAt"_s)}) {
        try {
            decodeJson<AttendanceRecord>(body);
            QFAIL(qPrintable(u"decoded without "_s + path));
        } catch (const DecodeError& e) {
            QCOMPARE(e.path, path);
        }
    }
}

// A text may repeat a member: the last one counts, as Qt's own JSON reader and browsers take it,
// in a small object and in one with many members.
void TestRecords::lastOfRepeatedMembers_data() {
    QTest::addColumn<int>("extraMembers");
    QTest::newRow("a few members") << 0;
    QTest::newRow("many members") << 40;
}

void TestRecords::lastOfRepeatedMembers() {
    QFETCH(int, extraMembers);
    // A QJsonObject holds a key once, so repeated keys have to be put together as text. record()
    // brings its own id, r-1, so the body has three: r-first, r-1 and r-last.
    QByteArray body = R"({"id":"r-first",)";
    for (int i = 0; i < extraMembers; ++i)
        body += "\"extra" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    const QByteArray members = text(record());
    // mid() takes the braces off the text of record() so that its members join the object opened
    // above; the last piece repeats id and closes the object.
    body += members.mid(1, members.size() - 2) + R"(,"id":"r-last"})";
    const AttendanceRecord r = decodeJson<AttendanceRecord>(body);
    QCOMPARE(r.id, u"r-last"_s);
    QCOMPARE(r.status, record().value("status").toString());
}

// Any JSON value may be a whole answer, not just an object or an array.
void TestRecords::scalarAnswers_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("expected"); // invalid: fails

    const QString integer = u"integer"_s;
    QTest::newRow("integer") << integer << QByteArray("42") << QVariant(qint64(42));
    QTest::newRow("integer with spaces") << integer << QByteArray(" \n42\t") << QVariant(qint64(42));
    QTest::newRow("largest integer") << integer << QByteArray("9223372036854775807")
                                     << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest integer") << integer << QByteArray("-9223372036854775808")
                                      << QVariant(std::numeric_limits<qint64>::min());
    // -2^63 is exact as a double and is the smallest qint64, so the double form is accepted. Its
    // positive counterpart below is one past the largest qint64 and is refused. A bound written as
    // the largest qint64 converted to double would round up to 2^63 and let it in.
    QTest::newRow("smallest integer as a double") << integer << QByteArray("-9.223372036854775808e18")
                                                  << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("integral exponent") << integer << QByteArray("1e3") << QVariant(qint64(1000));
    // 1e17 is above 2^53, but it is a whole number that a double holds exactly. The limit for the
    // counts of a record does not apply to a bare integer.
    QTest::newRow("integral beyond 2^53") << integer << QByteArray("1e17") << QVariant(qint64(100000000000000000));
    QTest::newRow("2^63") << integer << QByteArray("9223372036854775808") << QVariant();
    QTest::newRow("2^63 as a double") << integer << QByteArray("9.223372036854775808e18") << QVariant();
    QTest::newRow("1e300") << integer << QByteArray("1e300") << QVariant();
    QTest::newRow("fraction") << integer << QByteArray("150.5") << QVariant();
    // Put in brackets, 1,2 would be a valid array, and the 1] of the next row would be one with a
    // bracket left over. A decoder that wraps the body in order to parse it has to notice both.
    QTest::newRow("two values") << integer << QByteArray("1,2") << QVariant();
    QTest::newRow("value and bracket") << integer << QByteArray("1]") << QVariant();
    QTest::newRow("nothing") << integer << QByteArray(" ") << QVariant();
    QTest::newRow("integer in an array") << integer << QByteArray("[1]") << QVariant();

    QTest::newRow("string") << u"string"_s << QByteArray(R"("caf\u00e9")") << QVariant(u"café"_s);
    QTest::newRow("unquoted text") << u"string"_s << QByteArray("cafe") << QVariant();
    QTest::newRow("true") << u"bool"_s << QByteArray("true") << QVariant(true);
    QTest::newRow("bool from 1") << u"bool"_s << QByteArray("1") << QVariant();
    QTest::newRow("number") << u"number"_s << QByteArray("-0.5") << QVariant(-0.5);
    QTest::newRow("integral number") << u"number"_s << QByteArray("120") << QVariant(120.0);
    QTest::newRow("date") << u"date"_s << QByteArray(R"("2025-03-14T09:05:00+01:00")")
                          << QVariant(utc(2025, 3, 14, 8, 5, 0));
    QTest::newRow("bad date") << u"date"_s << QByteArray(R"("2025-03-14")") << QVariant();
    // An invalid variant already stands for failure, so a null that decodes correctly is shown by
    // the word absent, which scalarAnswers() puts in through value_or().
    QTest::newRow("optional string, null") << u"optional string"_s << QByteArray("null") << QVariant(u"absent"_s);
    QTest::newRow("optional string, text") << u"optional string"_s << QByteArray(R"("x")") << QVariant(u"x"_s);
}

void TestRecords::scalarAnswers() {
    QFETCH(QString, type);
    QFETCH(QByteArray, body);
    QFETCH(QVariant, expected);

    QVariant got;
    try {
        if (type == u"integer")
            got = decodeJson<qint64>(body);
        else if (type == u"string")
            got = decodeJson<QString>(body);
        else if (type == u"bool")
            got = decodeJson<bool>(body);
        else if (type == u"number")
            got = decodeJson<double>(body);
        else if (type == u"date")
            got = decodeJson<QDateTime>(body);
        else if (type == u"optional string")
            got = decodeJson<std::optional<QString>>(body).value_or(u"absent"_s);
        else
            QFAIL("unknown type");
    } catch (const DecodeError& e) {
        // A DecodeError is right only for a row that expects no value. The path must be empty
        // because the value is the whole answer and there is no member to name.
        QVERIFY2(!expected.isValid(), qPrintable(u"failed at '%1': %2"_s.arg(e.path, e.description)));
        QCOMPARE(e.path, QString());
        return;
    }
    QVERIFY2(expected.isValid(), qPrintable(u"decoded as "_s + got.toString()));
    QCOMPARE(got, expected);
}

void TestRecords::qmlProperties_data() {
    QTest::addColumn<QVariant>("gadget");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected"); // invalid: absent

    const auto user = AuthUser::fromJson(without(authUser(), "phone"));
    QTest::newRow("required string") << QVariant::fromValue(user) << QByteArray("fullName")
                                     << QVariant(u"Ada Lovelace"_s);
    QTest::newRow("absent optional") << QVariant::fromValue(user) << QByteArray("phone") << QVariant();
    QTest::newRow("present optional") << QVariant::fromValue(user) << QByteArray("instituteId")
                                      << QVariant(u"inst-7"_s);

    const auto rec = AttendanceRecord::fromJson(with(record(), "checkOutDistanceMeters", "far"));
    QTest::newRow("date") << QVariant::fromValue(rec) << QByteArray("checkInAt")
                          << QVariant(utc(2025, 3, 14, 9, 5, 0, 123));
    QTest::newRow("integer") << QVariant::fromValue(rec) << QByteArray("workingMinutes") << QVariant(qint64(515));
    QTest::newRow("lenient number") << QVariant::fromValue(rec) << QByteArray("checkInDistanceMeters")
                                    << QVariant(12.5);
    // The member is present without a number, and the property still reads as invalid, the same as
    // for a missing member further down. QML does not see the difference that toJson() keeps
    // between null and omitted.
    QTest::newRow("lenient without number") << QVariant::fromValue(rec) << QByteArray("checkOutDistanceMeters")
                                            << QVariant();
    const auto minimal = AttendanceRecord::fromJson(minimalRecord());
    QTest::newRow("absent date") << QVariant::fromValue(minimal) << QByteArray("checkInAt") << QVariant();
    QTest::newRow("absent lenient") << QVariant::fromValue(minimal) << QByteArray("checkInDistanceMeters")
                                    << QVariant();

    const auto day = TodayResponse::fromJson(today());
    QTest::newRow("nested record") << QVariant::fromValue(day) << QByteArray("record")
                                   << QVariant::fromValue(AttendanceRecord::fromJson(record()));
    QTest::newRow("nested required record") << QVariant::fromValue(day) << QByteArray("office")
                                            << QVariant::fromValue(OfficeBlock::fromJson(officeBlock()));
    QTest::newRow("absent record") << QVariant::fromValue(TodayResponse::fromJson(without(today(), "record")))
                                   << QByteArray("record") << QVariant();
}

void TestRecords::qmlProperties() {
    QFETCH(QVariant, gadget);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    // A variant of a gadget type leads to its meta-object, so properties are read by name here, as
    // QML reads them, without naming the C++ type.
    const QMetaObject* meta = gadget.metaType().metaObject();
    QVERIFY(meta);
    const int index = meta->indexOfProperty(property.constData());
    // indexOfProperty() gives -1 for a name the type does not expose. Reading such a property
    // gives an invalid variant, and a row that expects absence would then pass by mistake.
    QVERIFY2(index >= 0, property.constData());
    const QVariant got = meta->property(index).readOnGadget(gadget.constData());
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        // QVariant equality can convert between numeric types, so an int would equal a qint64 of
        // the same value; comparing the types first holds the type of the property fixed.
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
    }
}

void TestRecords::roundTrip() {
    // Each value goes back two ways: straight from the object and through text. On a mismatch
    // QCOMPARE returns only from this lambda, so the test is marked as failed and the calls that
    // follow still run.
    auto check = [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        const QJsonObject json = value.toJson();
        QCOMPARE(T::fromJson(json), value);
        QCOMPARE(decodeJson<T>(text(json)), value);
    };

    AuthUser user;
    user.id = u"u-1"_s;
    user.fullName = u"Grace Hopper"_s;
    user.email = u"grace@example.com"_s;
    user.role = u"ADMIN"_s;
    user.status = u"APPROVED"_s;
    check(user);
    user.phone = u"+1 555 0100"_s;
    user.instituteId = u"inst"_s;
    user.officeLocationId = u"off"_s;
    check(user);

    check(LoginResponse{u"a"_s, u"r"_s, user});
    check(TokenPair{u"a2"_s, u"r2"_s});
    check(SignupResponse{u"ok"_s, {}, {}, {}, {}, {}});
    check(SignupResponse{u"ok"_s, u"PENDING"_s, false, u"e-1"_s, u"g@example.com"_s, u"000111"_s});
    check(MessageResponse{});
    check(MessageResponse{u"sent"_s, true, u"APPROVED"_s, u"222333"_s});

    AttendanceRecord rec;
    rec.id = u"r-1"_s;
    rec.workDate = u"2025-03-14"_s;
    rec.status = u"MISSING_CHECK_OUT"_s;
    check(rec);
    // A date given in another zone comes back as the same instant, in UTC, to the millisecond.
    rec.checkInAt = QDateTime(QDate(2025, 3, 14), QTime(14, 35, 0, 7), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    // One millisecond before 1970, that is -1 in milliseconds since the epoch: negative times, and
    // a value easily used as a marker, have to survive.
    rec.checkOutAt = utc(1969, 12, 31, 23, 59, 59, 999);
    // The bounds of a count: nothing below zero, nothing QML could not hold exactly.
    rec.lateMinutes = 0;
    rec.earlyLeaveMinutes = wirerules::maxCount;
    rec.workingMinutes = 1;
    // 0.1 has no exact binary form and 1e-300 is extremely small; the text has to carry enough
    // digits, and an exponent, for the same double to come back.
    rec.checkInDistanceMeters = LenientDouble{0.1};
    rec.checkOutDistanceMeters = LenientDouble{1e-300};
    check(rec);

    const OfficeBlock block{u"HQ"_s, u"09:00"_s, u"17:00"_s, 250};
    check(block);
    check(TodayResponse{u"2025-03-14"_s, false, block, {}, true, false});
    check(TodayResponse{u"2025-03-14"_s, true, block, rec, false, true});
    check(DistanceResponse{false, 1234.5678, 100, {}});
    check(DistanceResponse{true, 0, 100, u"HQ"_s});
    check(PunchResponse{u"IN"_s, true, {}, {}, {}, {}, {}, {}, {}});
    check(PunchResponse{u"OUT"_s, false, u"ON_TIME"_s, 0, 480, u"HQ"_s, 3.25, utc(2025, 3, 14, 9, 0, 0),
                        utc(2025, 3, 14, 17, 0, 0, 1)});
    check(MonthlySummary{u"2025-03"_s, 1, 2, 3, 4, 5, 6, 7});

    // rec carries every optional and the second record none, so full and sparse elements stand
    // side by side in one list. A list has no toJson() of its own, hence encodeValue().
    const QList<AttendanceRecord> history{rec, AttendanceRecord::fromJson(minimalRecord())};
    QCOMPARE(decodeJson<QList<AttendanceRecord>>(text(encodeValue(history))), history);
}

void TestRecords::toJsonOmitsAbsentOptionals() {
    const auto minimal = AttendanceRecord::fromJson(minimalRecord());
    // keys() returns the names sorted, so the expected list is alphabetical and not in declaration
    // order.
    QCOMPARE(minimal.toJson().keys(), (QStringList{u"id"_s, u"status"_s, u"workDate"_s}));

    AttendanceRecord rec = minimal;
    rec.checkInAt = QDateTime(QDate(2025, 3, 14), QTime(14, 35, 0), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    // A LenientDouble that is set but empty is written as null, whereas checkOutAt, never set, is
    // left out; the checks below tell the two apart.
    rec.checkInDistanceMeters = LenientDouble{};
    const QJsonObject json = rec.toJson();
    QCOMPARE(json.value("checkInAt"), QJsonValue(u"2025-03-14T09:05:00.000Z"_s));
    QCOMPARE(json.value("checkInDistanceMeters"), QJsonValue(QJsonValue::Null));
    QVERIFY(!json.contains("checkOutAt"));

    QCOMPARE(TodayResponse::fromJson(without(today(), "record")).toJson().contains("record"), false);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
