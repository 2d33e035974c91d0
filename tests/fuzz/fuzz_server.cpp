// The server's request handling in-process, from a raw request to the answer, against an in-memory
// database seeded with the demo organisation. An input is a request as text:
//
//   METHOD PATH[?QUERY]            (PATH below /api/)
//   Header: value                  (any number; Authorization is the one the routes read)
//                                  (an empty line)
//   body
//
// "@token@" anywhere in a header stands for a live access token of the demo employee, so the
// fuzzer reaches the calls behind a session. Every answer must have a status below 600 and no
// server failure, a 4xx must carry the error format, a 2xx valid JSON; the database must pass
// SQLite's integrity and foreign-key checks now and then and when the run ends.
#include "fuzzcheck.h"

#include "admindirectory.h"
#include "adminsessionservice.h"
#include "attendanceservice.h"
#include "auditlog.h"
#include "authservice.h"
#include "clock.h"
#include "correctionservice.h"
#include "database.h"
#include "demoseed.h"
#include "logger.h"
#include "organisationservice.h"
#include "reportservice.h"
#include "readiness.h"
#include "routes.h"
#include "secrets.h"
#include "serviceerror.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The HTTP edge's limit; larger bodies never reach the routes.
constexpr qsizetype maxBodyBytes = 16 * 1024;

struct Server {
    std::unique_ptr<Database> db;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Logger> log;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<AttendanceService> attendance;
    std::unique_ptr<Readiness> readiness;
    std::unique_ptr<AdminSessionService> adminSessions;
    std::unique_ptr<AdminDirectory> directory;
    std::unique_ptr<OrganisationService> organisations;
    std::unique_ptr<ReportService> reports;
    std::unique_ptr<CorrectionService> corrections;
    std::unique_ptr<AuditLog> audit;
    std::unique_ptr<Routes> routes;
    QByteArray token;
    quint64 inputs = 0;
};

Server* server = nullptr;

void checkDatabase() {
    QSqlQuery& integrity = server->db->exec(QStringLiteral("PRAGMA integrity_check"));
    FUZZ_CHECK(integrity.next() && integrity.value(0).toString() == u"ok", integrity.value(0).toString());
    QSqlQuery& keys = server->db->exec(QStringLiteral("PRAGMA foreign_key_check"));
    FUZZ_CHECK(!keys.next(), keys.value(0).toString());
}

void checkDatabaseAtExit() {
    if (!server)
        return;
    checkDatabase();
    std::fprintf(stderr, "server database intact after %llu requests\n",
                 static_cast<unsigned long long>(server->inputs));
}

// The answer the HTTP edge would send for `request`, with the edge's own error mapping.
ApiReply answer(const ApiRequest& request) {
    try {
        return server->routes->handle(request);
    } catch (const ServiceError& e) {
        return Routes::errorReply(e);
    } catch (const DatabaseError& e) {
        fuzzFail("no database error", QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        fuzzFail("no server failure", QString::fromUtf8(e.what()));
    }
}

void checkErrorFormat(const ApiReply& reply, const QString& context) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(), context);
    const QJsonObject body = document.object();
    FUZZ_CHECK(body.value(u"statusCode").isDouble() && body.value(u"statusCode").toInt() == reply.status,
               context);
    FUZZ_CHECK(body.value(u"error").isString() && !body.value(u"error").toString().isEmpty(), context);
    const QJsonValue message = body.value(u"message");
    if (message.isArray()) {
        FUZZ_CHECK(!message.toArray().isEmpty(), context);
        for (const QJsonValue& part : message.toArray())
            FUZZ_CHECK(part.isString(), context);
    } else {
        FUZZ_CHECK(message.isString(), context);
    }
    if (reply.status == 405)
        FUZZ_CHECK(!reply.allow.isEmpty(), context);
}

void checkSuccess(const ApiReply& reply, const QString& context) {
    if (reply.body == "null")
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError, context);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    server = new Server;
    server->db = Database::open(QStringLiteral(":memory:"));
    // A Friday morning in Amsterdam, before the office opens.
    server->clock = std::make_unique<Clock>(QDateTime(QDate(2025, 3, 14), QTime(7, 30), Qt::UTC));
    server->log = std::make_unique<Logger>(std::fopen("/dev/null", "w"));
    // One iteration keeps sign-in attempts cheap; the cost of a hash is not what is fuzzed here.
    const PasswordHasher hasher(1);
    // A password the fuzzer cannot guess, so its session outlives the run.
    const QString password = newOpaqueToken();
    DemoSeed::apply(*server->db, *server->clock, hasher, password);
    server->auth = std::make_unique<AuthService>(*server->db, *server->clock, *server->log, hasher,
                                                 AuthSettings{true, 365LL * 24 * 60 * 60});
    server->attendance = std::make_unique<AttendanceService>(*server->db, *server->clock);
    server->readiness = std::make_unique<Readiness>(*server->db);
    server->adminSessions = std::make_unique<AdminSessionService>(*server->db, *server->clock, *server->auth);
    server->directory = std::make_unique<AdminDirectory>(*server->db);
    server->organisations = std::make_unique<OrganisationService>(*server->db, *server->clock, hasher);
    server->reports = std::make_unique<ReportService>(*server->db, *server->clock);
    server->corrections = std::make_unique<CorrectionService>(*server->db, *server->clock);
    server->audit = std::make_unique<AuditLog>(*server->db, *server->clock);
    server->routes = std::make_unique<Routes>(
        *server->auth, *server->attendance, *server->readiness,
        AdminServices{*server->auth, *server->attendance, *server->adminSessions, *server->directory,
                      *server->organisations, *server->reports, *server->corrections, *server->audit});
    const LoginResponse login =
        server->auth->login(QJsonObject{{"email", DemoSeed::email}, {"password", password}});
    server->token = login.accessToken.toUtf8();
    std::atexit(checkDatabaseAtExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype firstEnd = input.indexOf('\n');
    const QByteArray requestLine = input.left(firstEnd < 0 ? input.size() : firstEnd);
    const qsizetype space = requestLine.indexOf(' ');
    if (space <= 0)
        return 0;

    ApiRequest request;
    request.method = requestLine.left(space);
    // The path and query as the HTTP edge takes them from the request target.
    const QUrl url = QUrl::fromEncoded("http://127.0.0.1/api/" + requestLine.mid(space + 1).trimmed());
    if (!url.isValid() || !url.path().startsWith(u"/api/"))
        return 0;
    request.path = url.path().mid(5);
    request.query = QUrlQuery(url);

    qsizetype at = firstEnd < 0 ? input.size() : firstEnd + 1;
    while (at < input.size()) {
        qsizetype end = input.indexOf('\n', at);
        if (end < 0)
            end = input.size();
        const QByteArray line = input.mid(at, end - at);
        at = end + 1;
        if (line.trimmed().isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("authorization", Qt::CaseInsensitive) == 0)
            request.authorization = line.mid(colon + 1).trimmed().replace("@token@", server->token);
    }
    request.body = at < input.size() ? input.mid(at) : QByteArray();
    if (request.body.size() > maxBodyBytes)
        return 0;

    const ApiReply reply = answer(request);
    const QString context = QStringLiteral("%1 %2 -> %3 %4")
                                .arg(QString::fromLatin1(request.method), request.path)
                                .arg(reply.status)
                                .arg(QString::fromUtf8(reply.body.left(300)));
    FUZZ_CHECK(reply.status >= 200 && reply.status < 500, context);
    if (reply.status >= 400)
        checkErrorFormat(reply, context);
    else
        checkSuccess(reply, context);

    if (++server->inputs % 4096 == 0)
        checkDatabase();
    return 0;
}
