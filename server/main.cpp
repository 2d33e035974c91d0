/*
 * Starts the server process: main() parses the command line and either prints usage, runs an
 * administrator's command or calls serve(). serve() checks the settings, prepares the database,
 * then starts the mail worker, the worker pool and the HTTP fronts in that order, and runs the
 * event loop until a stop signal. Each stage uses the ones before it, so shutdown goes the other
 * way, except that the pool stops before the fronts it answers through. Problems found before the
 * loop are printed to stderr and end the process with a nonzero code.
 */
#include "apiserver.h"
#include "attendanceservice.h"
#include "authservice.h"
#include "clock.h"
#include "clockshift.h"
#include "commands.h"
#include "connectiongate.h"
#include "database.h"
#include "demoseed.h"
#include "httpfront.h"
#include "logger.h"
#include "options.h"
#include "outboxworker.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#endif

#include <curl/curl.h>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// The signal handler writes to end 1 and the event loop reads from end 0.
int signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions. write() is one,
// QCoreApplication::quit() is not, so the handler just passes a byte to the event loop.
void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the database is closed and its journal checkpointed
// instead of the process dying mid-way.
void quitOnStopSignals() {
    // Without the pair no handler is installed, and the signals keep their default action of
    // ending the process.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char byte;
        // The byte must be taken out, or the socket stays readable and the notifier fires again.
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts in other code are resumed where possible instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void printError(const QString& text) {
    const QByteArray bytes = QStringLiteral("orvane-server: %1\n").arg(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

#if QT_CONFIG(ssl)
// Prints the reason itself before returning nullopt, so the caller only has to exit.
std::optional<QSslConfiguration> tlsConfiguration(const ServeOptions& o) {
    if (!QSslSocket::supportsSsl()) {
        printError(QStringLiteral("TLS is not available: Qt found no TLS backend"));
        return std::nullopt;
    }
    QFile certFile(o.tlsCert), keyFile(o.tlsKey);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        // The key file is not opened once the certificate has failed, so an open certFile means
        // that the key is the unreadable one.
        printError(QStringLiteral("cannot read %1").arg(certFile.isOpen() ? o.tlsKey : o.tlsCert));
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyData = keyFile.readAll();
    // QSslKey has to be told the algorithm and is null if it does not match, so RSA is tried first
    // and then EC.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        printError(
            QStringLiteral("%1 holds no PEM certificate or %2 no PEM private key").arg(o.tlsCert, o.tlsKey));
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The order of the file is kept, so the server's own certificate has to come first, followed
    // by the intermediate ones.
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    return configuration;
}
#endif

// The mail server's settings from the command line, the password file or ORVANE_SMTP_PASSWORD;
// nullopt (and `error`) when one cannot be used.
std::optional<SmtpSettings> smtpSettings(const ServeOptions& o, QString& error) {
    SmtpSettings smtp;
    smtp.url = QUrl(o.smtpUrl, QUrl::StrictMode);
    smtp.from = o.smtpFrom;
    smtp.user = o.smtpUser;
    smtp.caFile = o.smtpCaFile;
    // A password file wins: the environment variable is not read when one is named.
    if (!o.smtpPasswordFile.isEmpty()) {
        QFile file(o.smtpPasswordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read --smtp-password-file %1").arg(o.smtpPasswordFile);
            return std::nullopt;
        }
        // Only the first line counts, up to 4096 bytes. Its line ending is removed, but spaces
        // stay part of the password.
        smtp.password = QString::fromUtf8(file.readLine(4096)).remove(u'\n').remove(u'\r');
    } else {
        smtp.password = qEnvironmentVariable("ORVANE_SMTP_PASSWORD");
    }
    // User and password must come together; either one alone stops the start instead of failing at
    // the first mail.
    if (!smtp.user.isEmpty() && smtp.password.isEmpty()) {
        error = QStringLiteral("--smtp-user needs a password: set ORVANE_SMTP_PASSWORD or name "
                               "--smtp-password-file");
        return std::nullopt;
    }
    if (smtp.user.isEmpty() && !smtp.password.isEmpty()) {
        error = QStringLiteral("ORVANE_SMTP_PASSWORD is set, but --smtp-user is missing");
        return std::nullopt;
    }
    if (!smtp.caFile.isEmpty()) {
        QFile file(smtp.caFile);
        // Looks only for the PEM header, which catches a wrong file at the start; the certificates
        // are not parsed here.
        if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("-----BEGIN CERTIFICATE-----")) {
            error = QStringLiteral("--smtp-ca-file %1 holds no PEM certificate").arg(smtp.caFile);
            return std::nullopt;
        }
    }
    return smtp;
}

// Returns 2 for unusable mail settings, 1 when something cannot start, and otherwise the event
// loop's exit code. Locals are destroyed in reverse order, so what is declared early outlives what
// uses it.
int serve(const ServeOptions& o) {
    Logger log;
    Clock clock(o.now);
    // Every worker has its own connection, and an in-memory database belongs to one connection:
    // "keeps nothing" is a private file that goes with the process instead.
    QTemporaryDir scratch;
    QString databasePath = o.databasePath;
    if (databasePath == QLatin1String(":memory:")) {
        if (!scratch.isValid()) {
            printError(QStringLiteral("cannot create a temporary folder for the database"));
            return 1;
        }
        // The folder is deleted with `scratch`, which is declared before the mailer and the pool
        // and so goes after both.
        databasePath = scratch.filePath(QStringLiteral("server.sqlite"));
    }
    const PasswordHasher hasher(o.kdfIterations);
    std::optional<SmtpSettings> smtp;
    if (!o.smtpUrl.isEmpty()) {
        QString problem;
        smtp = smtpSettings(o, problem);
        if (!smtp) {
            printError(problem);
            return 2;
        }
        // Has to run before the mail thread creates its first handle, and here no worker thread
        // exists yet.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            printError(QStringLiteral("libcurl cannot start"));
            return 1;
        }
    }
    try {
        // This connection lives only for the preparation and is closed before the workers open
        // theirs. A database that cannot be opened is reported here, before anything listens.
        const auto db = Database::open(databasePath);
        if (o.demo)
            DemoSeed::apply(*db, clock, hasher, o.demoPassword);
        // A pinned clock starts where --now says, whatever an earlier run was moved on to.
        if (clock.isPinned())
            ClockShift::reset(*db);
    } catch (const DatabaseError& e) {
        printError(QString::fromUtf8(e.what()));
        return 1;
    }

    HttpFront::Setup front;
    front.host = o.host;
    front.limits.maxConnections = o.maxConnections;
    front.limits.maxConnectionsPerClient = o.maxConnectionsPerClient;
    // The limits are in milliseconds: 30 seconds become 30000.
    front.limits.idleTimeoutMs = int(o.idleTimeoutSeconds * 1000);
    front.limits.headerTimeoutMs = int(o.headerTimeoutSeconds * 1000);
    front.limits.minBodyBytesPerSecond = o.minBodyRate;
    front.limits.maxBodyBytes = ApiServer::maxBodyBytes;
    // Every front is started with this same setup, so they share one set of counters and
    // connections can be counted across all HTTP threads.
    front.counters = std::make_shared<ConnectionGate::Counters>();
    front.trustedProxies = o.trustedProxies;
    const bool tls = !o.tlsCert.isEmpty();
    if (tls) {
#if QT_CONFIG(ssl)
        const auto configuration = tlsConfiguration(o);
        if (!configuration)
            return 1;
        front.tls = *configuration;
#else
        printError(QStringLiteral("this build of Qt has no TLS support"));
        return 1;
#endif
    }

    // Declared before the pool so that it is destroyed after it, on the early returns too:
    // mailQueued below keeps a bare pointer to the worker.
    std::unique_ptr<OutboxWorker> mailer;
    AuthSettings auth{o.discloseCodes, o.accessTtlSeconds, false, {}};
    if (smtp) {
        mailer = std::make_unique<OutboxWorker>(
            OutboxWorker::Settings{databasePath, *smtp, o.smtpRetryMinMs, o.smtpRetryMaxMs}, log);
        mailer->start();
        // Both fields must be set before `auth` goes into the pool's settings.
        auth.mailCodes = true;
        auth.mailQueued = [worker = mailer.get()] { worker->wake(); };
    }
    // The third value is half the workers rounded up, and at least 1: 1 gives 1, 4 gives 2, 5
    // gives 3.
    WorkerPool::Settings settings{databasePath, o.workers, std::max(1, (o.workers + 1) / 2), hasher, auth};
    WorkerPool pool(settings, clock, log);
    QString failure;
    if (!pool.start(failure)) {
        printError(failure);
        return 1;
    }
    // The first front finds the port (maybe any free one); the others share it.
    std::vector<std::unique_ptr<HttpFront>> fronts;
    quint16 port = o.port;
    for (int i = 0; i < o.httpThreads; ++i) {
        fronts.push_back(std::make_unique<HttpFront>(pool, log, clock));
        if (!fronts.back()->start(front, port, i == 0 ? nullptr : fronts.front().get(), failure)) {
            printError(QStringLiteral("cannot listen on %1:%2: %3").arg(o.hostText).arg(port).arg(failure));
            // Stopped by hand because the fronts are destroyed before the pool, and its answers go
            // to them.
            pool.stop();
            return 1;
        }
        // From here on `port` is the one really bound, which the other fronts and the log line
        // below need when any free port was asked for.
        port = fronts.back()->port();
    }

    if (o.demo && !o.demoPasswordGiven && !QHostAddress(o.host).isLoopback())
        printError(
            QStringLiteral("warning: the demo account keeps its default password on a non-loopback address"));
    // A signal that arrives just before exec() is not lost: its byte waits in the socket until the
    // loop reads it.
    quitOnStopSignals();
    log.line(QStringLiteral("listening on %1://%2:%3/api").arg(tls ? "https" : "http", o.hostText).arg(port));
    const int code = QCoreApplication::exec();
    pool.stop(); // while the servers its answers go to still stand
    fronts.clear();
    // Last, as a pool worker may call wake() on it until the pool has stopped.
    mailer.reset();
    return code;
}
} // namespace

int main(int argc, char** argv) {
    Database::configureProcess(); // before any connection opens
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-server"));
    // mid(1) drops the program's own name.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (const auto* error = std::get_if<UsageError>(&commandLine)) {
        printError(error->message);
        const QByteArray usage = ("\n" + usageText()).toUtf8();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stderr);
        return 2;
    }
    if (std::holds_alternative<HelpRequest>(commandLine)) {
        const QByteArray usage = usageText().toUtf8();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
        return 0;
    }
    if (const auto* admin = std::get_if<AdminCommand>(&commandLine))
        return runAdminCommand(*admin);
    // std::get throws if the variant holds anything else, so a new kind of command needs its own
    // branch above.
    return serve(std::get<ServeOptions>(commandLine));
}
