/*
 * Gives the store tests readable failure output, a secret store that records its writes, and
 * ready-made JSON answers. QTest picks the toString specialisations up by type when a comparison
 * of optionals fails, so this header has to be included before the first such comparison. The
 * recording store passes each write on to the in-memory one, so it can stand in wherever that
 * store is used. The samples are plain bytes that a test hands to its scripted server as reply
 * bodies.
 */
#pragma once

#include "memorysecretstore.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

// Readable failure messages for the optional values the stores and the token store hand out.
template <> inline char* QTest::toString(const std::optional<QString>& value) {
    // QTest frees the returned text with delete[], so the absent case needs a qstrdup copy and not
    // the literal. The quotes tell an empty string, shown as "", and the word "absent" itself from
    // a missing value.
    return value ? QTest::toString(u'"' + *value + u'"') : qstrdup("absent");
}
template <> inline char* QTest::toString(const std::optional<QByteArray>& value) {
    return value ? QTest::toString(*value) : qstrdup("absent");
}
template <> inline char* QTest::toString(const std::optional<int>& value) {
    return value ? QTest::toString(*value) : qstrdup("absent");
}

// A secret store that also writes down every write, in order ("add accessToken", "remove
// refreshToken"), so a test can see the order in which tokens are stored and removed.
class RecordingSecretStore : public MemorySecretStore {
public:
    QCoro::Task<bool> remove(QString service, QString account) override {
        // Logged before the base class does the work, so an attempt that fails is in the log too.
        // The service is not noted: the same account under two services gives equal entries.
        log.append(QStringLiteral("remove ") + account);
        co_return co_await MemorySecretStore::remove(service, account);
    }
    QCoro::Task<bool> add(QString service, QString account, QByteArray data) override {
        log.append(QStringLiteral("add ") + account);
        co_return co_await MemorySecretStore::add(service, account, data);
    }

    // Grows for as long as the store lives; a test that wants only later writes must clear it
    // itself.
    QStringList log;
};

// Answers as the server words them.
namespace samples {

inline const QByteArray user =
    R"({"id":"u-1","fullName":"Asha Rao","email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"})";
// Same id as user with another full name, so a test can tell a newer answer for the same person
// from the first.
inline const QByteArray otherUser =
    R"({"id":"u-1","fullName":"Asha R. Rao","email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"})";
// Built from user, which must stay defined above it: these objects are initialised in order of
// definition.
inline const QByteArray login =
    R"({"accessToken":"access-new","refreshToken":"refresh-new","user":)" + user + "}";
// Values differ from those in login, so a stored token shows which answer it came from.
inline const QByteArray tokenPair =
    R"({"accessToken":"access-refreshed","refreshToken":"refresh-refreshed"})";

inline const QByteArray today =
    R"({"workDate":"2025-03-14","open":true,"office":{"name":"Head Office","checkInTime":"09:00:00",)"
    R"("checkOutTime":"18:00:00","radiusMeters":150},"canCheckIn":true,"canCheckOut":false})";
// Goes with today after a check-in: 09:12 against a 09:00 start gives the 12 late minutes, and the
// two flags have changed places.
inline const QByteArray todayCheckedIn =
    R"({"workDate":"2025-03-14","open":true,"office":{"name":"Head Office","checkInTime":"09:00:00",)"
    R"("checkOutTime":"18:00:00","radiusMeters":150},"record":{"id":"r-9","workDate":"2025-03-14",)"
    R"("status":"LATE","checkInAt":"2025-03-14T09:12:00Z","lateMinutes":12},"canCheckIn":false,"canCheckOut":true})";
inline const QByteArray distance =
    R"({"inside":true,"distanceMeters":37.9,"radiusMeters":150,"office":"Head Office"})";
// Leaves out the office name that distance carries, so it also covers an answer without that
// member.
inline const QByteArray distanceOutside = R"({"inside":false,"distanceMeters":412.5,"radiusMeters":150})";
inline const QByteArray punchLate =
    R"({"type":"IN","inside":true,"status":"LATE","lateMinutes":12,"office":"Head Office"})";
inline const QByteArray history =
    R"([{"id":"r-2","workDate":"2025-03-14","status":"ON_TIME"},{"id":"r-1","workDate":"2025-03-13","status":"LATE"}])";
inline const QByteArray summary =
    R"({"month":"2025-03","presentDays":10,"lateDays":2,"totalLateMinutes":30,"absentDays":1,)"
    R"("leaveDays":0,"halfDays":1,"totalWorkingMinutes":4800})";

// The status goes into the body only; the HTTP status is given separately to the scripted reply.
// Without a code, the "error" key is absent, not empty.
inline QByteArray error(int status, const QString& message, const QString& code = {}) {
    QJsonObject o{{QStringLiteral("statusCode"), status}, {QStringLiteral("message"), message}};
    if (!code.isEmpty())
        o.insert(QStringLiteral("error"), code);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace samples
