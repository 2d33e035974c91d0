// Every answer body the client decodes, as every record shape it asks for. A body that decodes
// must write back (the way the sandbox writes records) to text that decodes to an equal record;
// a non-finite number, which JSON cannot carry, must at least come back the same way each time.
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

bool allFinite(const QJsonValue& v) {
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allFinite(it.value()))
                return false;
    }
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (!allFinite(e))
                return false;
    }
    return true;
}

template <class T> void roundTrip(const QByteArray& body) {
    T first;
    try {
        first = decodeJson<T>(body);
    } catch (const DecodeError&) {
        return;
    }
    const QJsonValue encoded = encodeValue(first);
    const QByteArray written = text(encoded);
    T second;
    try {
        second = decodeJson<T>(written);
    } catch (const DecodeError& e) {
        fuzzFail("a written record decodes", QString::fromLatin1(typeid(T).name()) + u' ' +
                                                 QString::fromUtf8(written) + u' ' + e.path + u": " +
                                                 e.description);
    }
    if (allFinite(encoded))
        FUZZ_CHECK(second == first,
                   QString::fromLatin1(typeid(T).name()) + u' ' + QString::fromUtf8(written));
    FUZZ_CHECK(text(encodeValue(second)) == written,
               QString::fromLatin1(typeid(T).name()) + u' ' + QString::fromUtf8(written));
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
