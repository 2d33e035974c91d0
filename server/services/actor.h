#pragma once

#include <QString>

// Who made an administrative change, as the audit log records it: "os:USER" for a command run
// on the server's machine, "admin:EMAIL" for an administrator signed in to the console.
struct Actor {
    QString name;

    // The operating-system account this process runs as (from the password database, not the
    // environment, which the caller sets).
    static Actor operatingSystemUser();
    static Actor administrator(const QString& email) { return {QStringLiteral("admin:") + email}; }
};
