#include "options.h"

#include "database.h"
#include "demoseed.h"
#include "rfc3339.h"
#include "secrets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
// A small parser of our own: QCommandLineParser has no subcommands and prints on its own terms.
class Arguments {
public:
    explicit Arguments(const QStringList& list) : m_list(list) {}
    bool atEnd() const { return m_index >= m_list.size(); }
    QString next() { return m_list.at(m_index++); }
    // Read next, as if given at this point of the command line.
    void insertNext(const QStringList& more) {
        for (qsizetype i = 0; i < more.size(); ++i)
            m_list.insert(m_index + i, more.at(i));
    }
    std::optional<QString> value(const QString& option) {
        if (atEnd())
            return std::nullopt;
        const QString v = next();
        if (v.startsWith(QLatin1String("--")) && option != QLatin1String("--demo-password"))
            return std::nullopt;
        return v;
    }

private:
    QStringList m_list;
    int m_index = 0;
};

std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString& text, QString& hostText) {
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (host == QLatin1String("localhost"))
        address = QHostAddress::LocalHost;
    else if (!address.setAddress(host))
        return std::nullopt;
    hostText = address.protocol() == QAbstractSocket::IPv6Protocol
                   ? QStringLiteral("[%1]").arg(address.toString())
                   : address.toString();
    return std::pair{address, quint16(port)};
}

std::optional<qint64> positive(const QString& text, qint64 max) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > max)
        return std::nullopt;
    return n;
}

// A configuration file holds serve's options, one a line: "name = value", or "name" alone for
// an option without a value; blank lines and lines starting with # are skipped. It reads as
// the same options given on the command line where --config stands.
std::variant<QStringList, UsageError> readConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return UsageError{QStringLiteral("--config: cannot read %1: %2").arg(path, file.errorString())};
    QStringList arguments;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        static const QRegularExpression namePattern(QStringLiteral("^[a-z][a-z-]*$"));
        if (!namePattern.match(name).hasMatch() || name == QLatin1String("config"))
            return UsageError{
                QStringLiteral("%1:%2: not an option name: %3").arg(path).arg(number).arg(name)};
        arguments << QStringLiteral("--") + name;
        if (equals >= 0)
            arguments << line.mid(equals + 1).trimmed();
    }
    return arguments;
}

CommandLine parseServe(Arguments& args) {
    ServeOptions o;
    o.kdfIterations = PasswordHasher::defaultIterations;
    o.demoPassword = DemoSeed::defaultPassword;
    while (!args.atEnd()) {
        const QString option = args.next();
        const auto need = [&]() -> std::optional<QString> { return args.value(option); };
        if (option == QLatin1String("--config")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("--config needs a file")};
            auto config = readConfig(*v);
            if (auto* error = std::get_if<UsageError>(&config))
                return *error;
            args.insertNext(std::get<QStringList>(config));
        } else if (option == QLatin1String("--demo")) {
            o.demo = true;
        } else if (option == QLatin1String("--disclose-codes")) {
            o.discloseCodes = true;
        } else if (option == QLatin1String("--listen")) {
            const auto v = need();
            const auto listen = v ? parseListen(*v, o.hostText) : std::nullopt;
            if (!listen)
                return UsageError{
                    QStringLiteral("--listen needs HOST:PORT with an IP address (or localhost) and a port")};
            o.host = listen->first;
            o.port = listen->second;
        } else if (option == QLatin1String("--database")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{
                    QStringLiteral("--database needs a file path, :memory: or a postgresql:// address")};
            if (const QString problem = Database::addressProblem(*v); !problem.isEmpty())
                return UsageError{QStringLiteral("--database: ") + problem};
            o.databasePath = *v;
        } else if (option == QLatin1String("--demo-password")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("--demo-password needs a text")};
            o.demoPassword = *v;
            o.demoPasswordGiven = true;
        } else if (option == QLatin1String("--now")) {
            const auto v = need();
            const auto instant = v ? parseInternetDateTime(*v) : std::nullopt;
            if (!instant)
                return UsageError{QStringLiteral(
                    "--now needs an ISO-8601 date-time with a zone, e.g. 2025-03-14T09:05:00Z")};
            o.now = *instant;
        } else if (option == QLatin1String("--access-ttl")) {
            const auto v = need();
            const auto n = v ? positive(*v, 30LL * 24 * 3600) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--access-ttl needs a number of seconds (1 to 2592000)")};
            o.accessTtlSeconds = *n;
        } else if (option == QLatin1String("--kdf-iterations")) {
            const auto v = need();
            const auto n = v ? positive(*v, 10'000'000) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--kdf-iterations needs a number (1 to 10000000)")};
            o.kdfIterations = int(*n);
        } else if (option == QLatin1String("--workers")) {
            const auto v = need();
            const auto n = v ? positive(*v, 64) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--workers needs a number (1 to 64)")};
            o.workers = int(*n);
        } else if (option == QLatin1String("--http-threads")) {
            const auto v = need();
            const auto n = v ? positive(*v, 64) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--http-threads needs a number (1 to 64)")};
            o.httpThreads = int(*n);
        } else if (option == QLatin1String("--max-connections")) {
            const auto v = need();
            const auto n = v ? positive(*v, 100'000) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--max-connections needs a number (1 to 100000)")};
            o.maxConnections = int(*n);
        } else if (option == QLatin1String("--idle-timeout")) {
            const auto v = need();
            const auto n = v ? positive(*v, 3600) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--idle-timeout needs a number of seconds (1 to 3600)")};
            o.idleTimeoutSeconds = *n;
        } else if (option == QLatin1String("--trusted-proxy")) {
            const auto v = need();
            if (!v || !o.trustedProxies.add(*v))
                return UsageError{QStringLiteral("--trusted-proxy needs an address or ADDRESS/PREFIX")};
        } else if (option == QLatin1String("--tls-cert") || option == QLatin1String("--tls-key")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("%1 needs a file").arg(option)};
            (option == QLatin1String("--tls-cert") ? o.tlsCert : o.tlsKey) = *v;
        } else {
            return UsageError{QStringLiteral("unknown option or argument for serve: %1").arg(option)};
        }
    }
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        return UsageError{QStringLiteral("--tls-cert and --tls-key go together")};
    if (o.databasePath.isEmpty())
        o.databasePath = defaultDatabasePath();
    return o;
}

CommandLine parseAdmin(const QString& command, Arguments& args) {
    AdminOptions o;
    o.command = command;
    QStringList positional;
    while (!args.atEnd()) {
        const QString arg = args.next();
        if (arg == QLatin1String("--database")) {
            const auto v = args.value(arg);
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("--database needs a file path or a postgresql:// address")};
            if (const QString problem = Database::addressProblem(*v); !problem.isEmpty())
                return UsageError{QStringLiteral("--database: ") + problem};
            o.databasePath = *v;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return UsageError{QStringLiteral("unknown option for %1: %2").arg(command, arg)};
        } else {
            positional << arg;
        }
    }
    if (o.databasePath.isEmpty())
        return UsageError{QStringLiteral("%1 needs --database PATH").arg(command)};
    if (command == QLatin1String("advance-clock")) {
        const auto n =
            positional.size() == 1 ? positive(positional.first(), 366LL * 24 * 3600) : std::nullopt;
        if (!n)
            return UsageError{
                QStringLiteral("advance-clock needs exactly one number of SECONDS (1 to 31622400)")};
        o.seconds = *n;
        return o;
    }
    const bool wantsEmail = command != QLatin1String("list");
    if (positional.size() != (wantsEmail ? 1 : 0))
        return UsageError{wantsEmail ? QStringLiteral("%1 needs exactly one EMAIL").arg(command)
                                     : QStringLiteral("list takes no arguments besides --database")};
    if (wantsEmail)
        o.email = positional.first();
    return o;
}
} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    Arguments args(arguments);
    if (args.atEnd())
        return UsageError{QStringLiteral("no command given")};
    const QString command = args.next();
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h"))
        return HelpRequest{};
    if (command == QLatin1String("serve"))
        return parseServe(args);
    if (command == QLatin1String("approve") || command == QLatin1String("reject") ||
        command == QLatin1String("suspend") || command == QLatin1String("list") ||
        command == QLatin1String("advance-clock"))
        return parseAdmin(command, args);
    return UsageError{QStringLiteral("unknown command: %1").arg(command)};
}

QString defaultDatabasePath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The folder and file keep the names of the program's first releases, so existing databases are found.
    return QDir(base).filePath(QStringLiteral("orvane-sandbox/sandbox.sqlite"));
}

QString usageText() {
    return QStringLiteral(
               "Usage:\n"
               "  orvane-server serve [--config FILE] [--listen HOST:PORT] [--database PATH] [--demo]\n"
               "                       [--demo-password TEXT]\n"
               "                       [--disclose-codes] [--now ISO-8601] [--access-ttl SECONDS]\n"
               "                       [--kdf-iterations N] [--tls-cert FILE --tls-key FILE]\n"
               "                       [--workers N] [--http-threads N] [--max-connections N]\n"
               "                       [--idle-timeout SECONDS] [--trusted-proxy ADDRESS[/PREFIX]]...\n"
               "  orvane-server approve|reject|suspend --database PATH EMAIL\n"
               "  orvane-server list --database PATH\n"
               "  orvane-server advance-clock --database PATH SECONDS\n"
               "\n"
               "serve options:\n"
               "  --config FILE          read options from FILE, one a line: name = value (or a name\n"
               "                         alone), # comments; as if given where --config stands\n"
               "  --listen HOST:PORT     address to listen on (default 127.0.0.1:8787; port 0 picks a free "
               "one)\n"
               "  --database PATH        SQLite file (default %1); :memory: keeps nothing;\n"
               "                         or postgresql://USER@HOST:PORT/DATABASE, shared by several\n"
               "                         servers (password from PGPASSWORD or ~/.pgpass)\n"
               "  --demo                 seed the demo organisation, office and employee (once)\n"
               "  --demo-password TEXT   the demo employee's password when first seeded (default Demo-1234)\n"
               "  --disclose-codes       also return each new code as demoCode in the answer\n"
               "  --now ISO-8601         start the server's clock at that instant\n"
               "  --access-ttl SECONDS   life of an access token (default 900)\n"
               "  --kdf-iterations N     PBKDF2-HMAC-SHA256 iterations for new password hashes (default "
               "600000)\n"
               "  --tls-cert FILE        PEM certificate; with --tls-key, serve https\n"
               "  --tls-key FILE         PEM private key\n"
               "  --workers N            database workers for quick calls (default 4; half as many hash "
               "passwords)\n"
               "  --http-threads N       event loops that parse and answer HTTP (default 4)\n"
               "  --max-connections N    open connections at most; more are answered 503 (default 256)\n"
               "  --idle-timeout SECONDS close a connection silent for that long (default 30)\n"
               "  --trusted-proxy ADDR   a reverse proxy (or ADDRESS/PREFIX of several) whose\n"
               "                         X-Forwarded-For names the client the per-client limits count;\n"
               "                         repeatable; from other peers the header is ignored\n"
               "\n"
               "advance-clock moves the clock of a server started with --now on by SECONDS, while it runs.\n")
        .arg(defaultDatabasePath());
}
