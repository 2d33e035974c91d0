#pragma once

#include "clientaddress.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct ServeOptions {
    QHostAddress host = QHostAddress::LocalHost;
    QString hostText = QStringLiteral("127.0.0.1");
    quint16 port = 8787;
    QString databasePath; // empty: the default file under the user's data folder
    bool demo = false;
    QString demoPassword;
    bool demoPasswordGiven = false;
    bool discloseCodes = false;
    std::optional<QDateTime> now;
    qint64 accessTtlSeconds = 900;
    int kdfIterations = 0;
    QString tlsCert;
    QString tlsKey;
    int workers = 4;
    int httpThreads = 4;
    int maxConnections = 256;
    int maxConnectionsPerClient = 64;
    qint64 idleTimeoutSeconds = 30;
    qint64 headerTimeoutSeconds = 10;
    int minBodyRate = 512;         // bytes per second
    TrustedProxies trustedProxies; // peers whose X-Forwarded-For names the client
    // Mail (codes and notices) through this SMTP server; empty: codes go to the log.
    QString smtpUrl;
    QString smtpFrom;
    QString smtpUser;
    QString smtpPasswordFile; // else ORVANE_SMTP_PASSWORD
    QString smtpCaFile;       // else the system's CA bundle
    qint64 smtpRetryMinMs = 15'000;
    qint64 smtpRetryMaxMs = 10 * 60'000;
};

// An administrator's command against a database: approve, office add, report, ... Its flags
// are the ones the command takes, each given once, with a value; which are required is checked
// before the command runs.
struct AdminCommand {
    QString name; // "approve", "office add", "attendance correct", ...
    QString databasePath;
    QStringList positional;        // EMAIL, or SECONDS for advance-clock
    QHash<QString, QString> flags; // "--org" -> "ACME", without --database
    bool passwordStdin = false;
    qint64 seconds = 0; // advance-clock

    bool has(const QString& flag) const { return flags.contains(flag); }
    QString value(const QString& flag) const { return flags.value(flag); }
    std::optional<QString> optional(const QString& flag) const {
        return has(flag) ? std::optional<QString>(value(flag)) : std::nullopt;
    }
};

struct HelpRequest {};

struct UsageError {
    QString message;
};

using CommandLine = std::variant<ServeOptions, AdminCommand, HelpRequest, UsageError>;

// `arguments` without the program name.
CommandLine parseCommandLine(const QStringList& arguments);
QString usageText();
QString defaultDatabasePath();
