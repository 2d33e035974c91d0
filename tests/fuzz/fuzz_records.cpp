// Every answer body the client decodes, as every record shape it asks for. A body that decodes
// must write back (the way the server writes records) to text that decodes, to an equal record
// wherever the written form can carry every value; and once written, a record reads back exactly.
#include "fuzzcheck.h"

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

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace {

QByteArray text(const QJsonValue& v) {
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Whether the written form carries everything the record holds. Two values write the same way: a
// non-finite number (JSON has none) and a lenient number that was sent but held no number (written
// as null, which reads back as no member at all); both reach the screens as "no number".
bool lossless(const QJsonValue& v) {
    if (v.isNull())
        return false;
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!lossless(it.value()))
                return false;
    }
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (!lossless(e))
                return false;
    }
    return true;
}

// The record a written form decodes to; a written form that does not decode is a broken property.
template <class T> T reread(const QByteArray& written) {
    try {
        return decodeJson<T>(written);
    } catch (const DecodeError& e) {
        fuzzFail("a written record decodes", QString::fromLatin1(typeid(T).name()) + u' ' +
                                                 QString::fromUtf8(written) + u' ' + e.path +
                                                 QStringLiteral(": ") + e.description);
    }
}

template <class T> void roundTrip(const QByteArray& body) {
    std::optional<T> first;
    try {
        first = decodeJson<T>(body);
    } catch (const DecodeError&) {
        return;
    }
    const QJsonValue encoded = encodeValue(*first);
    const QByteArray written = text(encoded);
    const T second = reread<T>(written);
    const QString context = QString::fromLatin1(typeid(T).name()) + u' ' + QString::fromUtf8(written);
    if (lossless(encoded))
        FUZZ_CHECK(second == *first, context);
    // Once written, a record reads back exactly.
    const T third = reread<T>(text(encodeValue(second)));
    FUZZ_CHECK(third == second, context);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    // The shapes the client asks for, bare and as its optional and list answers.
    roundTrip<AuthUser>(body);
    roundTrip<std::optional<AuthUser>>(body);
    roundTrip<LoginResponse>(body);
    roundTrip<TokenPair>(body);
    roundTrip<SignupResponse>(body);
    roundTrip<MessageResponse>(body);
    roundTrip<OfficeBlock>(body);
    roundTrip<std::optional<TodayResponse>>(body);
    roundTrip<AttendanceRecord>(body);
    roundTrip<QList<AttendanceRecord>>(body);
    roundTrip<std::optional<DistanceResponse>>(body);
    roundTrip<PunchResponse>(body);
    roundTrip<std::optional<MonthlySummary>>(body);
    return 0;
}
