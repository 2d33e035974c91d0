#pragma once

#include "clientaddress.h"

#include <QDateTime>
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
};

struct AdminOptions {
    QString command; // approve, reject, suspend, list, advance-clock
    QString databasePath;
    QString email;
    qint64 seconds = 0; // advance-clock
};

struct HelpRequest {};

struct UsageError {
    QString message;
};

using CommandLine = std::variant<ServeOptions, AdminOptions, HelpRequest, UsageError>;

// `arguments` without the program name.
CommandLine parseCommandLine(const QStringList& arguments);
QString usageText();
QString defaultDatabasePath();
