/*
 * Turns the command line into the options of serve, an administrator's command, a help request or
 * a usage error. The first word decides: serve has a parser of its own, while the other commands
 * share one that is driven by a table of shapes. Both read from an Arguments cursor, into which
 * serve also feeds the lines of a configuration file. Parsing stops at the first problem, and
 * checks between options wait until everything is read, so options may come in any order.
 */
#include "options.h"

#include "database.h"
#include "demoseed.h"
#include "fieldreader.h"
#include "rfc3339.h"
#include "secrets.h"
#include "smtpsender.h"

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
    // The caller must check atEnd() first; there is no bounds handling here.
    QString next() { return m_list.at(m_index++); }
    // Read next, as if given at this point of the command line.
    void insertNext(const QStringList& more) {
        // m_index already points past what was read, so the new words come next and in their own
        // order. With "--config f --demo" and two words from the file, these go in at positions 2
        // and 3 and --demo moves to 4.
        for (qsizetype i = 0; i < more.size(); ++i)
            m_list.insert(m_index + i, more.at(i));
    }
    std::optional<QString> value(const QString& option) {
        if (atEnd())
            return std::nullopt;
        // A word starting with two dashes counts as a missing value, so "--listen --demo" is
        // reported against --listen. The word is used up even then, and the callers stop with an
        // error. A demo password may start with dashes. A negative number such as -33.9 has one
        // dash and passes.
        const QString v = next();
        if (v.startsWith(QLatin1String("--")) && option != QLatin1String("--demo-password"))
            return std::nullopt;
        return v;
    }

private:
    QStringList m_list;
    int m_index = 0;
};

// Splits HOST:PORT and fills hostText only on success, so a failed parse leaves it alone.
std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString& text, QString& hostText) {
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8787" splits into "[::1]" and "8787".
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Refuses a text without a colon (-1) as well as one with an empty host (0).
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    // An empty or negative port fails the conversion, and port 0 is let through.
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
    // IPv6 gets its brackets back, so that a port can follow the text after a colon.
    hostText = address.protocol() == QAbstractSocket::IPv6Protocol
                   ? QStringLiteral("[%1]").arg(address.toString())
                   : address.toString();
    return std::pair{address, quint16(port)};
}

// Accepts 1 to max, both included. Text that is empty, not a number or too large for 64 bits gives
// nothing, as does a number out of range.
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
    // Checks the form of the names only; whether serve knows an option is found out when
    // parseServe() reaches it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return UsageError{QStringLiteral("--config: cannot read %1: %2").arg(path, file.errorString())};
    QStringList arguments;
    int number = 0;
    while (!file.atEnd()) {
        // Counts blank lines and comments too, so the number in a message is the line's place in
        // the file.
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first equals sign splits the line, so "demo-password = a=b" gives the value "a=b". A
        // # after a value belongs to the value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        static const QRegularExpression namePattern(QStringLiteral("^[a-z][a-z-]*$"));
        // Names are written without their dashes, so "--demo" is refused here. Refusing config
        // keeps a file from reading another one, or itself without end.
        if (!namePattern.match(name).hasMatch() || name == QLatin1String("config"))
            return UsageError{
                QStringLiteral("%1:%2: not an option name: %3").arg(path).arg(number).arg(name)};
        // "workers = 8" becomes the two words --workers and 8. As these are treated like typed
        // ones, "demo = yes" fails later on the stray word yes, and smtp-password is refused here
        // as on the command line.
        arguments << QStringLiteral("--") + name;
        if (equals >= 0)
            arguments << line.mid(equals + 1).trimmed();
    }
    return arguments;
}

// An option given again replaces the earlier value, apart from --trusted-proxy, which adds up. So
// options after --config override the file, and those before it are overridden by it.
CommandLine parseServe(Arguments& args) {
    ServeOptions o;
    o.kdfIterations = PasswordHasher::defaultIterations;
    o.demoPassword = DemoSeed::defaultPassword;
    while (!args.atEnd()) {
        const QString option = args.next();
        // Hands the option's own name to value(), which needs it for the exception made for
        // --demo-password.
        const auto need = [&]() -> std::optional<QString> { return args.value(option); };
        if (option == QLatin1String("--config")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("--config needs a file")};
            auto config = readConfig(*v);
            if (auto* error = std::get_if<UsageError>(&config))
                return *error;
            // The file's words are put before the rest of the command line and read by this same
            // loop, so errors in them are reported in the same way.
            args.insertNext(std::get<QStringList>(config));
        } else if (option == QLatin1String("--demo")) {
            o.demo = true;
        } else if (option == QLatin1String("--disclose-codes")) {
            o.discloseCodes = true;
        } else if (option == QLatin1String("--listen")) {
            const auto v = need();
            // A missing value and a malformed one both end up empty and share one message; the
            // numeric options below do the same.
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
            // An empty text means no problem. Asking here makes a bad address a usage error,
            // before any attempt to open it.
            if (const QString problem = Database::addressProblem(*v); !problem.isEmpty())
                return UsageError{QStringLiteral("--database: ") + problem};
            o.databasePath = *v;
        } else if (option == QLatin1String("--demo-password")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("--demo-password needs a text")};
            o.demoPassword = *v;
            // Remembers that a password was given, even when it equals the default.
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
            // The limit is 30 days: 30 * 24 * 3600 = 2592000 seconds, the number in the message.
            const auto n = v ? positive(*v, 30LL * 24 * 3600) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--access-ttl needs a number of seconds (1 to 2592000)")};
            o.accessTtlSeconds = *n;
        } else if (option == QLatin1String("--kdf-iterations")) {
            const auto v = need();
            const auto n = v ? positive(*v, 10'000'000) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--kdf-iterations needs a number (1 to 10000000)")};
            // The upper limit of 10000000 fits an int, so the cast loses nothing.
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
        } else if (option == QLatin1String("--max-connections-per-client")) {
            const auto v = need();
            const auto n = v ? positive(*v, 100'000) : std::nullopt;
            if (!n)
                return UsageError{
                    QStringLiteral("--max-connections-per-client needs a number (1 to 100000)")};
            o.maxConnectionsPerClient = int(*n);
        } else if (option == QLatin1String("--header-timeout")) {
            const auto v = need();
            const auto n = v ? positive(*v, 600) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--header-timeout needs a number of seconds (1 to 600)")};
            o.headerTimeoutSeconds = *n;
        } else if (option == QLatin1String("--min-body-rate")) {
            const auto v = need();
            const auto n = v ? positive(*v, 10'000'000) : std::nullopt;
            if (!n)
                return UsageError{
                    QStringLiteral("--min-body-rate needs a number of bytes per second (1 to 10000000)")};
            o.minBodyRate = int(*n);
        } else if (option == QLatin1String("--idle-timeout")) {
            const auto v = need();
            const auto n = v ? positive(*v, 3600) : std::nullopt;
            if (!n)
                return UsageError{QStringLiteral("--idle-timeout needs a number of seconds (1 to 3600)")};
            o.idleTimeoutSeconds = *n;
        } else if (option == QLatin1String("--trusted-proxy")) {
            const auto v = need();
            // add() both checks the address and stores it, which is why the option can be
            // repeated.
            if (!v || !o.trustedProxies.add(*v))
                return UsageError{QStringLiteral("--trusted-proxy needs an address or ADDRESS/PREFIX")};
        } else if (option == QLatin1String("--tls-cert") || option == QLatin1String("--tls-key")) {
            // The two options share this branch, and option tells which field to fill. The file is
            // not opened here, so a wrong path is not noticed while parsing.
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("%1 needs a file").arg(option)};
            (option == QLatin1String("--tls-cert") ? o.tlsCert : o.tlsKey) = *v;
        } else if (option == QLatin1String("--smtp")) {
            const auto v = need();
            if (!v)
                return UsageError{QStringLiteral("--smtp needs smtp://HOST[:PORT] or smtps://HOST[:PORT]")};
            // Strict mode keeps QUrl from repairing a malformed address, so it is judged as typed.
            // The problem's text is returned as it stands, without the option's name put before
            // it.
            if (const QString problem = SmtpSettings::urlProblem(QUrl(*v, QUrl::StrictMode));
                !problem.isEmpty())
                return UsageError{problem};
            o.smtpUrl = *v;
        } else if (option == QLatin1String("--smtp-from")) {
            const auto v = need();
            if (!v || !isEmailAddress(*v))
                return UsageError{QStringLiteral("--smtp-from needs an e-mail address (name@example.org)")};
            o.smtpFrom = *v;
        } else if (option == QLatin1String("--smtp-user")) {
            const auto v = need();
            // Control characters, such as a line break, are refused in the user name.
            if (!v || v->isEmpty() || hasControlCharacters(*v))
                return UsageError{QStringLiteral("--smtp-user needs a user name")};
            o.smtpUser = *v;
        } else if (option == QLatin1String("--smtp-password-file") ||
                   option == QLatin1String("--smtp-ca-file")) {
            const auto v = need();
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("%1 needs a file").arg(option)};
            (option == QLatin1String("--smtp-ca-file") ? o.smtpCaFile : o.smtpPasswordFile) = *v;
        } else if (option == QLatin1String("--smtp-password")) {
            // A command line is readable by every user of the machine.
            return UsageError{
                QStringLiteral("--smtp-password: the password is never taken on the command line; "
                               "use ORVANE_SMTP_PASSWORD or --smtp-password-file")};
        } else if (option == QLatin1String("--smtp-retry-min-ms") ||
                   option == QLatin1String("--smtp-retry-max-ms")) {
            const auto v = need();
            // The limit is one day: 24 * 3600 * 1000 = 86400000 milliseconds.
            const auto n = v ? positive(*v, 24LL * 3600 * 1000) : std::nullopt;
            if (!n)
                return UsageError{
                    QStringLiteral("%1 needs a number of milliseconds (1 to 86400000)").arg(option)};
            (option == QLatin1String("--smtp-retry-min-ms") ? o.smtpRetryMinMs : o.smtpRetryMaxMs) = *n;
        } else {
            return UsageError{QStringLiteral("unknown option or argument for serve: %1").arg(option)};
        }
    }
    // The two sides differ exactly when one of the pair is given without the other. This has to
    // wait for the end of the loop, as either may come first.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        return UsageError{QStringLiteral("--tls-cert and --tls-key go together")};
    if (o.smtpUrl.isEmpty() != o.smtpFrom.isEmpty())
        return UsageError{QStringLiteral("--smtp and --smtp-from go together")};
    // The sign-in and CA options mean nothing without a mail server, so they are refused rather
    // than ignored.
    if (o.smtpUrl.isEmpty() &&
        (!o.smtpUser.isEmpty() || !o.smtpPasswordFile.isEmpty() || !o.smtpCaFile.isEmpty()))
        return UsageError{QStringLiteral("--smtp-user, --smtp-password-file and --smtp-ca-file need --smtp")};
    if (!o.smtpPasswordFile.isEmpty() && o.smtpUser.isEmpty())
        return UsageError{QStringLiteral("--smtp-password-file needs --smtp-user")};
    // Defaults take part in this comparison: with a longest pause of 600000, giving
    // --smtp-retry-min-ms 700000 alone is refused.
    if (o.smtpRetryMinMs > o.smtpRetryMaxMs)
        return UsageError{QStringLiteral("--smtp-retry-min-ms must not exceed --smtp-retry-max-ms")};
    // Only serve falls back to a default database; the administrator's commands must name theirs.
    if (o.databasePath.isEmpty())
        o.databasePath = defaultDatabasePath();
    return o;
}

// What each administrator's command takes besides --database.
struct CommandShape {
    // The full name as typed, with one space between group and verb in two-word commands.
    const char* name;
    const char* argument; // the one positional argument, or nullptr for none
    // Flags in this list and the next each take a value; parseAdmin() handles options without one
    // separately.
    QStringList required;
    QStringList optional;
    // When set, --password-stdin is not just accepted but demanded.
    bool passwordStdin = false;
};

// The parser and the list of verbs in its messages both come from this table. A command added here
// also needs a branch where commands are dispatched, and its lines in usageText(). The list is
// built once, so pointers into it stay valid.
const QList<CommandShape>& commandShapes() {
    // The same six settings are required when an office is added and optional when it is edited.
    static const QStringList officeSettings{"--lat", "--lng", "--radius", "--hours", "--days", "--time-zone"};
    static const QList<CommandShape> shapes{
        {"approve", "EMAIL", {}, {"--reason"}},
        {"reject", "EMAIL", {}, {"--reason"}},
        {"suspend", "EMAIL", {}, {"--reason"}},
        {"list", nullptr, {}, {}},
        {"advance-clock", "SECONDS", {}, {}},
        {"org add", nullptr, {"--name", "--code"}, {}},
        {"office add", nullptr, QStringList{"--org", "--name"} + officeSettings, {}},
        {"office edit", nullptr, {"--org", "--name"}, officeSettings + QStringList{"--rename"}},
        {"office list", nullptr, {"--org"}, {}},
        {"office remove", nullptr, {"--org", "--name"}, {}},
        {"employee assign", "EMAIL", {"--office"}, {"--org"}},
        {"employee list", nullptr, {}, {"--org", "--status"}},
        {"admin add", nullptr, {"--org", "--email", "--name"}, {"--kdf-iterations"}, true},
        {"report", nullptr, {"--org", "--month"}, {"--office", "--format"}},
        {"attendance correct", "EMAIL", {"--date", "--reason"}, {"--check-in", "--check-out"}},
        {"audit list", nullptr, {}, {"--org"}},
    };
    return shapes;
}

// Compares the whole name, case included, and returns nullptr for an unknown one. The pointer
// leads into the static table, so the caller does not own it.
const CommandShape* shapeNamed(const QString& name) {
    for (const CommandShape& shape : commandShapes())
        if (name == QLatin1String(shape.name))
            return &shape;
    return nullptr;
}

// Reads one command against its shape. Flags and the positional argument may be mixed in any
// order, so the missing and surplus ones are looked for after the loop.
CommandLine parseAdmin(const CommandShape& shape, Arguments& args) {
    AdminCommand o;
    o.name = QLatin1String(shape.name);
    const QString& command = o.name;
    while (!args.atEnd()) {
        const QString arg = args.next();
        // --database is common to these commands and so stands in no shape. It does not go into
        // flags either, which the count for office edit below relies on.
        if (arg == QLatin1String("--database")) {
            const auto v = args.value(arg);
            if (!v || v->isEmpty())
                return UsageError{QStringLiteral("--database needs a file path or a postgresql:// address")};
            if (const QString problem = Database::addressProblem(*v); !problem.isEmpty())
                return UsageError{QStringLiteral("--database: ") + problem};
            o.databasePath = *v;
        } else if (arg == QLatin1String("--password-stdin") && shape.passwordStdin) {
            // For a command that reads no password the condition above fails, and the option is
            // refused as unknown further down.
            o.passwordStdin = true;
        } else if (arg == QLatin1String("--password")) {
            // Anything on a command line is readable by every user of the machine (ps, /proc).
            return UsageError{
                QStringLiteral("%1 takes the password on standard input: --password-stdin").arg(command)};
        } else if (arg.startsWith(QLatin1String("--"))) {
            if (!shape.required.contains(arg) && !shape.optional.contains(arg))
                return UsageError{QStringLiteral("unknown option for %1: %2").arg(command, arg)};
            // Unlike serve's options, a flag may not be repeated: with two different --org values
            // it would be unclear which one is meant.
            if (o.flags.contains(arg))
                return UsageError{QStringLiteral("%1 is given twice").arg(arg)};
            const auto v = args.value(arg);
            // An empty value counts as given and is stored. A value that starts with two dashes,
            // even in a --reason, counts as missing.
            if (!v)
                return UsageError{QStringLiteral("%1 needs a value").arg(arg)};
            o.flags.insert(arg, *v);
        } else {
            // Collected without a limit here; the number of arguments is checked after the loop.
            o.positional << arg;
        }
    }
    if (o.databasePath.isEmpty())
        return UsageError{QStringLiteral("%1 needs --database PATH").arg(command)};
    for (const QString& flag : shape.required)
        if (!o.flags.contains(flag))
            return UsageError{QStringLiteral("%1 needs %2").arg(command, flag)};
    if (shape.passwordStdin && !o.passwordStdin)
        return UsageError{
            QStringLiteral("%1 needs --password-stdin (the password on standard input)").arg(command)};
    if (command == QLatin1String("advance-clock")) {
        // A wrong number of arguments and a bad number share one message. The limit is 366 days:
        // 366 * 24 * 3600 = 31622400 seconds.
        const auto n =
            o.positional.size() == 1 ? positive(o.positional.first(), 366LL * 24 * 3600) : std::nullopt;
        if (!n)
            return UsageError{
                QStringLiteral("advance-clock needs exactly one number of SECONDS (1 to 31622400)")};
        o.seconds = *n;
        return o;
    }
    // The command functions rely on this check when they take positional.first() without looking.
    if (shape.argument && o.positional.size() != 1)
        return UsageError{
            QStringLiteral("%1 needs exactly one %2").arg(command, QLatin1String(shape.argument))};
    if (!shape.argument && !o.positional.isEmpty())
        return UsageError{QStringLiteral("%1 takes no argument %2").arg(command, o.positional.first())};
    // --org and --name are known to be present by now and cannot be repeated, so exactly two flags
    // means that nothing to change was given.
    if (command == QLatin1String("office edit") && o.flags.size() == 2)
        return UsageError{
            QStringLiteral("office edit needs something to change: --rename, --lat, --lng, --radius,"
                           " --hours, --days or --time-zone")};
    // Each time is optional on its own, which the table can express, but one of them must be
    // there, which it cannot.
    if (command == QLatin1String("attendance correct") && !o.has("--check-in") && !o.has("--check-out"))
        return UsageError{QStringLiteral("attendance correct needs --check-in, --check-out or both")};
    return o;
}
} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    Arguments args(arguments);
    if (args.atEnd())
        return UsageError{QStringLiteral("no command given")};
    const QString command = args.next();
    // Help is recognised as the first word only; "serve --help" is an unknown option.
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h"))
        return HelpRequest{};
    if (command == QLatin1String("serve"))
        return parseServe(args);
    // One-word commands such as "list" are found here, before the word is tried as a group.
    if (const CommandShape* shape = shapeNamed(command))
        return parseAdmin(*shape, args);
    // Two-word commands: a group and what to do in it.
    QStringList verbs;
    // The added space makes the whole word count, so "off" does not match "office add". For
    // "office" the verbs are add, edit, list and remove, cut out from position 7 on.
    for (const CommandShape& s : commandShapes())
        if (const QString name = QLatin1String(s.name); name.startsWith(command + QLatin1Char(' ')))
            verbs << name.mid(command.size() + 1);
    if (verbs.isEmpty())
        return UsageError{QStringLiteral("unknown command: %1").arg(command)};
    // A missing verb becomes an empty text, which matches no command, so "office" alone ends in
    // the message that lists the verbs.
    const QString verb = args.atEnd() ? QString() : args.next();
    if (const CommandShape* shape = shapeNamed(command + QLatin1Char(' ') + verb))
        return parseAdmin(*shape, args);
    return UsageError{QStringLiteral("%1 needs one of: %2").arg(command, verbs.join(QStringLiteral(", ")))};
}

QString defaultDatabasePath() {
    // This only puts the path together; the folder is not created here.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The folder and file keep the names of the program's first releases, so existing databases are found.
    return QDir(base).filePath(QStringLiteral("orvane-sandbox/sandbox.sqlite"));
}

QString usageText() {
    // The defaults in this text are typed by hand, apart from the database path, which arg() puts
    // in place of %1. A default changed elsewhere must be changed here as well, and another
    // percent sign followed by a digit would be taken for a place to fill.
    return QStringLiteral(
               "Usage:\n"
               "  orvane-server serve [--config FILE] [--listen HOST:PORT] [--database PATH] [--demo]\n"
               "                       [--demo-password TEXT]\n"
               "                       [--disclose-codes] [--now ISO-8601] [--access-ttl SECONDS]\n"
               "                       [--kdf-iterations N] [--tls-cert FILE --tls-key FILE]\n"
               "                       [--workers N] [--http-threads N] [--max-connections N]\n"
               "                       [--max-connections-per-client N] [--idle-timeout SECONDS]\n"
               "                       [--header-timeout SECONDS] [--min-body-rate BYTES]\n"
               "                       [--trusted-proxy ADDRESS[/PREFIX]]...\n"
               "                       [--smtp URL --smtp-from ADDRESS [--smtp-user NAME]\n"
               "                        [--smtp-password-file FILE] [--smtp-ca-file FILE]]\n"
               "  orvane-server approve|reject|suspend --database PATH EMAIL [--reason TEXT]\n"
               "  orvane-server list --database PATH\n"
               "  orvane-server advance-clock --database PATH SECONDS\n"
               "  orvane-server org add --database PATH --name NAME --code CODE\n"
               "  orvane-server office add --database PATH --org CODE --name NAME --lat DEG --lng DEG\n"
               "                       --radius METRES --hours HH:MM-HH:MM --days DAYS --time-zone IANA\n"
               "  orvane-server office edit --database PATH --org CODE --name NAME [--rename NAME]\n"
               "                       [--lat DEG] [--lng DEG] [--radius METRES] [--hours HH:MM-HH:MM]\n"
               "                       [--days DAYS] [--time-zone IANA]\n"
               "  orvane-server office list --database PATH --org CODE\n"
               "  orvane-server office remove --database PATH --org CODE --name NAME\n"
               "  orvane-server employee assign --database PATH EMAIL --office NAME [--org CODE]\n"
               "  orvane-server employee list --database PATH [--org CODE] [--status STATUS]\n"
               "  orvane-server admin add --database PATH --org CODE --email EMAIL --name NAME "
               "--password-stdin\n"
               "                       [--kdf-iterations N]\n"
               "  orvane-server report --database PATH --org CODE --month YYYY-MM [--office NAME]\n"
               "                       [--format csv|json]\n"
               "  orvane-server attendance correct --database PATH EMAIL --date YYYY-MM-DD\n"
               "                       [--check-in HH:MM] [--check-out HH:MM] --reason TEXT\n"
               "  orvane-server audit list --database PATH [--org CODE]\n"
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
               "  --max-connections-per-client N\n"
               "                         open connections one client address (IPv6: one /64) may hold;\n"
               "                         more are answered 429; trusted proxies are not capped (default 64)\n"
               "  --idle-timeout SECONDS close a connection silent for that long (default 30)\n"
               "  --header-timeout SECONDS\n"
               "                         a request's header must be complete this long after its first\n"
               "                         byte, else 408 and closed (default 10)\n"
               "  --min-body-rate BYTES  a body must arrive at this many bytes per second on average,\n"
               "                         after a second of grace, else 408 and closed (default 512)\n"
               "  --trusted-proxy ADDR   a reverse proxy (or ADDRESS/PREFIX of several) whose\n"
               "                         X-Forwarded-For names the client the per-client limits count;\n"
               "                         repeatable; from other peers the header is ignored\n"
               "  --smtp URL             send codes and account notices by e-mail: smtp://HOST:PORT\n"
               "                         (STARTTLS required, except to a loopback host) or "
               "smtps://HOST:PORT;\n"
               "                         without it, codes are printed in the log\n"
               "  --smtp-from ADDRESS    the sender's address\n"
               "  --smtp-user NAME       sign in to the mail server as NAME; the password comes from\n"
               "                         ORVANE_SMTP_PASSWORD or --smtp-password-file, never the command "
               "line\n"
               "  --smtp-password-file FILE  the mail server's password (its first line)\n"
               "  --smtp-ca-file FILE    PEM certificates that vouch for the mail server (default: the "
               "system's)\n"
               "  --smtp-retry-min-ms N  pause before the first retry of a mail (default 15000; doubles,\n"
               "  --smtp-retry-max-ms N  up to this, default 600000)\n"
               "\n"
               "advance-clock moves the clock of a server started with --now on by SECONDS, while it runs.\n"
               "DAYS is a range (Mon-Fri, Sun-Thu), a list (Mon,Wed,Fri) or both (Mon-Wed,Fri).\n"
               "admin add reads the password from standard input, never from the command line.\n"
               "Exit codes: 0 done (also when there was nothing to change), 1 refused or failed,\n"
               "2 a command line that cannot be understood.\n")
        .arg(defaultDatabasePath());
}
