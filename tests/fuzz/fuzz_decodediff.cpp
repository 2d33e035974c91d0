// The same bytes through the app's decoders (simdjson) and through QJsonDocument with the decoding
// rules written out again over Qt's tree, for every answer shape the app asks for. Both must accept
// or refuse alike, refuse at the same member for the same reason, and decode the same values.
//
// Where the two parsers differ on what JSON is, the difference is named and checked here:
// - Qt takes texts that RFC 8259 refuses (control characters in strings, unknown escapes, "1.",
//   a leading byte-order mark): the app refuses them.
// - Qt takes an escaped lone surrogate (not Unicode) and integer literals beyond 64 bits: the app
//   refuses them.
// - Qt refuses a number that underflows (1e-400): the app reads it as 0.
#include "fuzzcheck.h"

#include "attendancerecord.h"
#include "authuser.h"
#include "bearertoken.h"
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- What the text is, by RFC 8259, read strictly ------------------------------------------------

struct Strict {
    // True only when one JSON value, with nothing but whitespace around it, fills the whole text
    // and the bytes are well-formed UTF-8.
    bool valid = false;
    // This flag and the two below tell apart texts whose grammar is sound but whose content the
    // parsers treat differently. They stay false when the value itself cannot be read.
    bool loneSurrogate = false;
    bool bigInteger = false;
    bool underflow = false;
};

// A recursive-descent reader that builds no tree. Each reading method starts with `i` on the first
// byte of its token and, on success, leaves it just past the last one. After a failure the
// position means nothing, since the failure is passed straight up to read(). The position and
// flags are not reset, so a reader serves for one read() only.
class StrictReader {
public:
    explicit StrictReader(const QByteArray& t) : s(t) {}

    Strict read() {
        Strict r;
        skip();
        if (!value(0))
            return r;
        skip();
        // Bytes left over after the value, as in `1 2`, make the text invalid. The encoding is
        // checked once over the whole text, so string() can step over bytes from 0x80 up without
        // looking at them.
        r.valid = i == s.size() && validUtf8();
        r.loneSurrogate = loneSurrogate;
        r.bigInteger = bigInteger;
        r.underflow = underflow;
        return r;
    }

private:
    // Held by reference, so the byte array must outlive the reader.
    const QByteArray& s;
    qsizetype i = 0;
    bool loneSurrogate = false, bigInteger = false, underflow = false;

    // Gives a zero byte at the end, so comparing with an expected character fails there without a
    // bounds check. A zero byte in the text looks the same, which is why the loops that must tell
    // the two apart ask more().
    char at() const { return i < s.size() ? s[i] : '\0'; }
    bool more() const { return i < s.size(); }
    void skip() {
        while (more() && (at() == ' ' || at() == '\t' || at() == '\n' || at() == '\r'))
            ++i;
    }
    bool literal(const char* word) {
        for (const char* c = word; *c; ++c, ++i)
            if (!more() || at() != *c)
                return false;
        return true;
    }
    bool value(int depth) {
        // Bounds the recursion: the top value has depth 0, a value at depth 512 is still read and
        // one at 513 is refused. A deeper text that the app accepts would fail the validity check
        // in LLVMFuzzerTestOneInput.
        if (depth > 512)
            return false;
        switch (at()) {
        case '{': return object(depth);
        case '[': return array(depth);
        case '"': return string();
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // Also takes the end of the text and any byte that starts no value; number() refuses both
        // because it finds no digit.
        default: return number();
        }
    }
    bool object(int depth) {
        ++i;
        skip();
        if (at() == '}')
            return ++i, true;
        // After a comma the loop demands another key, so `{"a":1,}` is refused. Repeated keys are
        // not noticed here.
        for (;;) {
            skip();
            if (at() != '"' || !string())
                return false;
            skip();
            if (at() != ':')
                return false;
            ++i;
            skip();
            if (!value(depth + 1))
                return false;
            skip();
            if (at() == ',') {
                ++i;
                continue;
            }
            if (at() == '}')
                return ++i, true;
            return false;
        }
    }
    bool array(int depth) {
        ++i;
        skip();
        if (at() == ']')
            return ++i, true;
        // A trailing comma as in `[1,]` fails because value() then meets the bracket and finds no
        // number in it.
        for (;;) {
            skip();
            if (!value(depth + 1))
                return false;
            skip();
            if (at() == ',') {
                ++i;
                continue;
            }
            if (at() == ']')
                return ++i, true;
            return false;
        }
    }
    int hex4() {
        int v = 0;
        for (int k = 0; k < 4; ++k, ++i) {
            const char c = at();
            if (!more())
                return -1;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return -1;
        }
        return v;
    }
    bool string() {
        ++i;
        while (more()) {
            // Unsigned on purpose: where char is signed, a byte from 0x80 up would be negative and
            // be refused below as a control character.
            const uchar c = uchar(at());
            if (c == '"')
                return ++i, true;
            if (c < 0x20)
                return false;
            if (c != '\\') {
                ++i;
                continue;
            }
            ++i;
            const char e = at();
            ++i;
            // strchr also finds the terminator of its list, so the extra test on `e` keeps a zero
            // byte, or the end of the text after a backslash, from passing as a valid escape.
            if (std::strchr("\"\\/bfnrt", e) && e)
                continue;
            if (e != 'u')
                return false;
            const int u = hex4();
            if (u < 0)
                return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (at() == '\\' && i + 1 < s.size() && s[i + 1] == 'u') {
                    const qsizetype back = i;
                    i += 2;
                    const int low = hex4();
                    if (low < 0)
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        loneSurrogate = true;
                        i = back;
                    }
                } else {
                    loneSurrogate = true;
                }
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                // A low surrogate that ended a pair was consumed with its high one above, so one
                // met here has no partner.
                loneSurrogate = true;
            }
        }
        return false;
    }
    bool number() {
        const qsizetype start = i;
        if (at() == '-')
            ++i;
        // A leading zero stands alone: for `01` this reads the 0 and leaves the 1, which the
        // caller then refuses as neither a separator nor the end.
        if (at() == '0') {
            ++i;
        } else if (at() >= '1' && at() <= '9') {
            while (at() >= '0' && at() <= '9')
                ++i;
        } else {
            return false;
        }
        bool integral = true;
        if (at() == '.') {
            integral = false;
            ++i;
            if (!(at() >= '0' && at() <= '9'))
                return false;
            while (at() >= '0' && at() <= '9')
                ++i;
        }
        if (at() == 'e' || at() == 'E') {
            integral = false;
            ++i;
            if (at() == '+' || at() == '-')
                ++i;
            if (!(at() >= '0' && at() <= '9'))
                return false;
            while (at() >= '0' && at() <= '9')
                ++i;
        }
        // A copy of the number alone, so that the conversions below see nothing of what follows it
        // in the text.
        const QByteArray text = s.mid(start, i - start);
        if (integral) {
            bool ok = false;
            text.toLongLong(&ok);
            // A whole number too large for signed 64 bits gets a second try as unsigned:
            // 18446744073709551615 still fits, 18446744073709551616 sets the flag. Once set, the
            // flag stays set for the rest of the text.
            if (!ok) {
                text.toULongLong(&ok);
                bigInteger = bigInteger || !ok;
            }
        } else {
            const double d = std::strtod(text.constData(), nullptr);
            // Only the digits before the exponent are looked at: `1e-400` counts as an underflow
            // because of its 1, while `0e-400` is a true zero although its exponent has a 4.
            if (d == 0) {
                // A zero from digits that are not all zero is an underflow.
                for (char c : text.left(text.indexOf('e') < 0 ? text.indexOf('E') : text.indexOf('e')))
                    if (c >= '1' && c <= '9')
                        underflow = true;
                if (text.indexOf('e') < 0 && text.indexOf('E') < 0)
                    underflow = false;
            }
        }
        return true;
    }
    // A broken sequence decodes to the replacement character, which encodes to other bytes, so the
    // round trip no longer gives the input back.
    bool validUtf8() const { return QString::fromUtf8(s).toUtf8() == s; }
};

// ---- The decoding rules, over Qt's tree ------------------------------------------------------------

struct Refusal {
    // Member names joined by dots from the top, such as `user.email`; empty when the top value
    // itself is refused.
    QString path;
    QString description;
};

// These words become part of the refusal text, which compare() matches against the app's, so a
// change in wording here shows up as a difference.
QString describe(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null: return u"null"_s;
    case QJsonValue::Bool: return u"a bool"_s;
    case QJsonValue::Double: return u"a number"_s;
    case QJsonValue::String: return u"a string"_s;
    case QJsonValue::Array: return u"an array"_s;
    case QJsonValue::Object: return u"an object"_s;
    default: return u"nothing"_s;
    }
}

QString join(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + u'.' + key;
}

// Throws by value for referenceDecode() to catch. Since it never returns, callers can go on to use
// the value as the type they have just tested for.
[[noreturn]] void mismatch(const QString& path, const char* expected, const QJsonValue& found) {
    throw Refusal{path, u"Expected %1, found %2"_s.arg(QLatin1StringView(expected), describe(found))};
}

// Count: an integer from 0 to 2^53 - 1; Distance: a number from 0 to 20,040 km; a lenient distance
// out of those bounds holds no number.
enum class Kind { String, Bool, Number, Integer, Count, Distance, Date, Lenient, LenientDistance, Record };

// Declared ahead because a field can point to a schema, which is itself a list of fields.
struct Field;
using Schema = std::vector<Field>;

struct Field {
    const char* name;
    Kind kind;
    // An optional member that is missing or null is skipped; a required one must be there and of
    // the right type.
    bool required;
    // Set for Kind::Record, where decodeField() dereferences it without a test; null for the other
    // kinds.
    const Schema* record = nullptr;
};

// Each record's members, in the order its decoder reads them.
const Schema authUser{{"id", Kind::String, true},          {"fullName", Kind::String, true},
                      {"email", Kind::String, true},       {"phone", Kind::String, false},
                      {"role", Kind::String, true},        {"status", Kind::String, true},
                      {"instituteId", Kind::String, false}, {"officeLocationId", Kind::String, false}};
// The access token has to come before the refresh token: decodeRecord() checks both as soon as it
// has read the second, and by then the first must be in its output.
const Schema tokenPair{{"accessToken", Kind::String, true}, {"refreshToken", Kind::String, true}};
// With the user last, an unusable token is reported ahead of anything wrong in the user.
const Schema loginResponse{{"accessToken", Kind::String, true},
                           {"refreshToken", Kind::String, true},
                           {"user", Kind::Record, true, &authUser}};
const Schema signupResponse{{"message", Kind::String, true},      {"status", Kind::String, false},
                            {"emailVerified", Kind::Bool, false}, {"employeeId", Kind::String, false},
                            {"email", Kind::String, false},       {"demoCode", Kind::String, false}};
// No member is required, so `{}` decodes to an empty record.
const Schema messageResponse{{"message", Kind::String, false},
                             {"emailVerified", Kind::Bool, false},
                             {"status", Kind::String, false},
                             {"demoCode", Kind::String, false}};
const Schema officeBlock{{"name", Kind::String, true},
                         {"checkInTime", Kind::String, true},
                         {"checkOutTime", Kind::String, true},
                         {"radiusMeters", Kind::Count, true}};
// The two distances are lenient, so a bad one becomes null and the record survives, whereas a bad
// date or count refuses the record.
const Schema attendanceRecord{{"id", Kind::String, true},
                              {"workDate", Kind::String, true},
                              {"status", Kind::String, true},
                              {"checkInAt", Kind::Date, false},
                              {"checkOutAt", Kind::Date, false},
                              {"lateMinutes", Kind::Count, false},
                              {"earlyLeaveMinutes", Kind::Count, false},
                              {"workingMinutes", Kind::Count, false},
                              {"checkInDistanceMeters", Kind::LenientDistance, false},
                              {"checkOutDistanceMeters", Kind::LenientDistance, false}};
const Schema todayResponse{{"workDate", Kind::String, true},
                           {"open", Kind::Bool, true},
                           {"office", Kind::Record, true, &officeBlock},
                           {"record", Kind::Record, false, &attendanceRecord},
                           {"canCheckIn", Kind::Bool, true},
                           {"canCheckOut", Kind::Bool, true}};
// Unlike in an attendance record, the distance is strict here: a value out of bounds refuses the
// whole answer.
const Schema distanceResponse{{"inside", Kind::Bool, true},
                              {"distanceMeters", Kind::Distance, true},
                              {"radiusMeters", Kind::Count, true},
                              {"office", Kind::String, false}};
const Schema punchResponse{{"type", Kind::String, true},          {"inside", Kind::Bool, true},
                           {"status", Kind::String, false},       {"lateMinutes", Kind::Count, false},
                           {"workingMinutes", Kind::Count, false}, {"office", Kind::String, false},
                           {"distanceMeters", Kind::Distance, false}, {"checkInAt", Kind::Date, false},
                           {"checkOutAt", Kind::Date, false}};
const Schema monthlySummary{{"month", Kind::String, true},           {"presentDays", Kind::Count, true},
                            {"lateDays", Kind::Count, true},       {"totalLateMinutes", Kind::Count, true},
                            {"absentDays", Kind::Count, true},     {"leaveDays", Kind::Count, true},
                            {"halfDays", Kind::Count, true},       {"totalWorkingMinutes", Kind::Count, true}};

// Declared ahead because decodeField() and decodeRecord() call each other for nested records.
QJsonObject decodeRecord(const QJsonValue& v, const Schema& schema, const QString& path);

// A present, non-null member as the record writes it back.
QJsonValue decodeField(const QJsonValue& v, const Field& f, const QString& path) {
    switch (f.kind) {
    case Kind::String:
        if (!v.isString())
            mismatch(path, "a string", v);
        return v;
    case Kind::Bool:
        if (!v.isBool())
            mismatch(path, "a bool", v);
        return v;
    case Kind::Number:
        if (!v.isDouble())
            mismatch(path, "a number", v);
        return v.toDouble();
    case Kind::Integer: {
        if (!v.isDouble())
            mismatch(path, "an integer", v);
        // Qt gives a LongLong when it holds the number as an integer, which keeps digits that a
        // double would lose above 2^53.
        const QVariant n = v.toVariant();
        if (n.typeId() == QMetaType::LongLong)
            return n.toLongLong();
        const double d = v.toDouble();
        // A number held as a double still counts when it is whole, while 2.5 is refused. The range
        // is tested before the cast, since converting a double outside it is undefined; the upper
        // bound is exclusive because 2^63 itself does not fit.
        if (d >= -0x1p63 && d < 0x1p63 && std::trunc(d) == d)
            return qint64(d);
        throw Refusal{path, u"Expected an integer, found %1"_s.arg(d)};
    }
    case Kind::Count: {
        // Goes through the integer rule first, so a value of the wrong type is refused as not an
        // integer, and only a real integer can be called implausible: -1 is, 9007199254740991 is
        // the largest one accepted.
        const qint64 n = decodeField(v, Field{f.name, Kind::Integer, f.required}, path).toInteger();
        if (n < 0 || n > (qint64(1) << 53) - 1)
            throw Refusal{path, u"Not a plausible count: %1"_s.arg(n)};
        return n;
    }
    case Kind::Distance: {
        const double d = decodeField(v, Field{f.name, Kind::Number, f.required}, path).toDouble();
        // Written as a negated range so that NaN, for which every comparison is false, is refused
        // too. Both ends are allowed.
        if (!(d >= 0 && d <= 20040000.0))
            throw Refusal{path, u"Not a plausible distance: %1 m"_s.arg(d)};
        return d;
    }
    case Kind::LenientDistance: {
        const QJsonValue n = decodeField(v, Field{f.name, Kind::Lenient, f.required}, path);
        // Out of bounds gives null instead of a refusal: -5 becomes null, 12.5 stays. A null from
        // the lenient rule passes through unchanged.
        return n.isDouble() && !(n.toDouble() >= 0 && n.toDouble() <= 20040000.0) ? QJsonValue(QJsonValue::Null) : n;
    }
    case Kind::Date: {
        if (!v.isString())
            mismatch(path, "a date string", v);
        const std::optional<QDateTime> d = parseInternetDateTime(v.toString());
        if (!d)
            throw Refusal{path, u"Bad date: "_s + v.toString()};
        // The instant is printed again, so the result is the app's own form of the date and not
        // the text as it came.
        return formatInternetDateTime(*d);
    }
    case Kind::Lenient: {
        // Never refuses: a number, or a string that parses as one, gives a number, and anything
        // else gives null.
        std::optional<double> number;
        if (v.isDouble())
            number = v.toDouble();
        else if (v.isString())
            number = LenientDouble::parseNumber(v.toString());
        return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
    }
    case Kind::Record:
        return decodeRecord(v, *f.record, path);
    }
    // Each kind above returns or throws, so this only gives the function an ending.
    return {};
}

QJsonObject decodeRecord(const QJsonValue& v, const Schema& schema, const QString& path) {
    if (!v.isObject())
        mismatch(path, "an object", v);
    const QJsonObject o = v.toObject();
    QJsonObject out;
    // The schema's order decides which refusal is reported when several members are bad, since the
    // first one throws. Members the schema does not name are ignored.
    for (const Field& f : schema) {
        const QString key = QString::fromLatin1(f.name);
        const QString memberPath = join(path, key);
        const QJsonValue member = o.value(key);
        // A null in a required member is let through to decodeField(), so it is refused as
        // `Expected a string, found null`, not as a missing value.
        if (member.isUndefined() || (member.isNull() && !f.required)) {
            if (f.required)
                throw Refusal{memberPath, u"No value for a required member"_s};
            continue;
        }
        out.insert(key, decodeField(member, f, memberPath));
        // Runs once the refresh token is in the output. A missing refresh token is therefore
        // reported before an unusable access token, and an unusable access token before an
        // unusable refresh token.
        if (&schema != &authUser && f.kind == Kind::String && key == u"refreshToken"_s) {
            for (const char* token : {"accessToken", "refreshToken"})
                if (!isBearerToken(out.value(QLatin1StringView(token)).toString()))
                    throw Refusal{join(path, QString::fromLatin1(token)), u"unusable token"_s};
        }
    }
    return out;
}

// Qt's parse of one JSON text of any top-level kind, as the app read answers before.
std::optional<QJsonValue> qtParse(const QByteArray& body) {
    // The whitespace is skipped only to see which kind of value comes first; the parser still gets
    // the whole body.
    qsizetype first = 0;
    while (first < body.size() && (body[first] == ' ' || body[first] == '\t' || body[first] == '\n' || body[first] == '\r'))
        ++first;
    QJsonParseError error;
    if (first < body.size() && (body[first] == '{' || body[first] == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // QJsonDocument holds only an object or an array at the top, so other values are wrapped: `12`
    // is parsed as `[12]` and taken out again. The size test refuses an empty body, which gives no
    // element, and `1,2`, which gives two.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

bool sameValue(const QJsonValue& a, const QJsonValue& b) {
    if (a.isDouble() && b.isDouble()) {
        // Compared as doubles however Qt holds them, so an integer 5 equals 5.0. Counts stop at
        // 2^53 - 1 and lose nothing by this.
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject p = a.toObject(), q = b.toObject();
        // Keys come sorted, so the order of members does not matter, but a member left out on one
        // side and null on the other is a difference.
        if (p.keys() != q.keys())
            return false;
        for (auto it = p.begin(); it != p.end(); ++it)
            if (!sameValue(it.value(), q.value(it.key())))
                return false;
        return true;
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray p = a.toArray(), q = b.toArray();
        if (p.size() != q.size())
            return false;
        for (qsizetype i = 0; i < p.size(); ++i)
            if (!sameValue(p.at(i), q.at(i)))
                return false;
        return true;
    }
    return a == b;
}

// ---- The comparison ----------------------------------------------------------------------------

using Outcome = std::variant<QJsonValue, Refusal>;

template <class T> Outcome appDecode(const QByteArray& body) {
    try {
        // Encoding the decoded value again turns the app's own type into a JSON value that can be
        // set beside the reference. Only a DecodeError counts as a refusal; another exception
        // passes on up.
        return encodeValue(decodeJson<T>(body));
    } catch (const DecodeError& e) {
        return Refusal{e.path, e.description};
    }
}

Outcome referenceDecode(const QJsonValue& v, const std::function<QJsonValue(const QJsonValue&)>& rules) {
    try {
        return rules(v);
    } catch (const Refusal& r) {
        return r;
    }
}

QString show(const Outcome& o) {
    if (const Refusal* r = std::get_if<Refusal>(&o))
        return u"refused at '"_s + r->path + u"': "_s + r->description;
    return QString::fromUtf8(jsonValueText(std::get<QJsonValue>(o)));
}

void compare(const QByteArray& body, const char* shape, const Outcome& app, const Outcome& reference) {
    // Carries the body in hexadecimal, so the exact input can be rebuilt from the report even when
    // it is not printable.
    const QString detail = QString::fromLatin1(shape) + u" of "_s + QString::fromUtf8(body.toHex()) +
                           u": app "_s + show(app) + u", reference "_s + show(reference);
    // Comes first because the std::get calls below throw when the two sides hold different
    // alternatives.
    FUZZ_CHECK(app.index() == reference.index(), detail);
    if (const Refusal* r = std::get_if<Refusal>(&reference)) {
        const Refusal& a = std::get<Refusal>(app);
        FUZZ_CHECK(a.path == r->path, detail);
        // The token rule words its refusal its own way.
        FUZZ_CHECK(r->description == u"unusable token"_s || a.description == r->description, detail);
        return;
    }
    FUZZ_CHECK(sameValue(std::get<QJsonValue>(app), std::get<QJsonValue>(reference)), detail);
}

QJsonValue recordRules(const QJsonValue& v, const Schema& schema) {
    return decodeRecord(v, schema, QString());
}

template <class T> void check(const QByteArray& body, const QJsonValue& parsed, const char* shape, const Schema& schema) {
    // The app reads the raw bytes afresh for each shape, while the reference works on the one tree
    // Qt parsed.
    compare(body, shape, appDecode<T>(body), referenceDecode(parsed, [&](const QJsonValue& v) { return recordRules(v, schema); }));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonValue> parsed = qtParse(body);
    const Strict strict = StrictReader(body).read();
    bool appParses = true;
    try {
        // Built only to see whether it throws; the decoders below start from the body again.
        JsonDocument document(body);
    } catch (const DecodeError&) {
        appParses = false;
    }

    // Where the parsers disagree on the text itself, only the named differences may be why.
    const QString detail = QString::fromUtf8(body.toHex());
    // Underflow is not ruled out here, because the app accepts such a number as 0.
    if (appParses)
        FUZZ_CHECK(strict.valid && !strict.loneSurrogate && !strict.bigInteger, detail);
    // For `[1e-400]` the app parses and Qt does not, which is allowed only because the strict
    // reader saw the underflow.
    if (appParses && !parsed)
        FUZZ_CHECK(strict.underflow, detail);
    if (!appParses && parsed)
        FUZZ_CHECK(!strict.valid || strict.loneSurrogate || strict.bigInteger, detail);
    // Decoding is compared only for texts both parsers accept.
    if (!appParses || !parsed)
        return 0;

    // Every shape is tried on the same body, whatever it looks like, so the refusals get compared
    // as well as the values.
    check<AuthUser>(body, *parsed, "AuthUser", authUser);
    check<TokenPair>(body, *parsed, "TokenPair", tokenPair);
    check<LoginResponse>(body, *parsed, "LoginResponse", loginResponse);
    check<SignupResponse>(body, *parsed, "SignupResponse", signupResponse);
    check<MessageResponse>(body, *parsed, "MessageResponse", messageResponse);
    check<OfficeBlock>(body, *parsed, "OfficeBlock", officeBlock);
    check<AttendanceRecord>(body, *parsed, "AttendanceRecord", attendanceRecord);
    check<DistanceResponse>(body, *parsed, "DistanceResponse", distanceResponse);
    check<PunchResponse>(body, *parsed, "PunchResponse", punchResponse);
    check<MonthlySummary>(body, *parsed, "MonthlySummary", monthlySummary);
    // The shapes answers arrive in: a history (a record that does not decode is left out), and a
    // today or summary that may be null.
    compare(body, "history", appDecode<SkippingList<AttendanceRecord>>(body), referenceDecode(*parsed, [](const QJsonValue& v) {
                // A top value that is not an array refuses the whole history; leniency applies
                // only to its elements.
                if (!v.isArray())
                    mismatch(QString(), "an array", v);
                QJsonArray out;
                const QJsonArray a = v.toArray();
                for (qsizetype i = 0; i < a.size(); ++i) {
                    // The try sits inside the loop, so one bad record drops out alone: `[{}, r]`
                    // gives just r when r decodes. The refusal and its indexed path are discarded.
                    try {
                        out.append(decodeRecord(a.at(i), attendanceRecord, u"[%1]"_s.arg(i)));
                    } catch (const Refusal&) {
                    }
                }
                return QJsonValue(out);
            }));
    compare(body, "today or null", appDecode<std::optional<TodayResponse>>(body), referenceDecode(*parsed, [](const QJsonValue& v) {
                // Null is let through only at the top; a null `office` inside the record is still
                // refused as a required member.
                return v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(decodeRecord(v, todayResponse, QString()));
            }));
    return 0;
}
