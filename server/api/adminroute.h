#pragma once

#include "adminsessionservice.h"
#include "routes.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// One call of the console's API as a handler sees it.
struct AdminCall {
    const ApiRequest& request;
    const AdminCaller* admin; // null only on the calls that need no session
    QJsonObject body;
    QStringList ids; // the path's id segments, in order
};

struct AdminRoute {
    QByteArray method;
    QString pattern;      // below /api/, "admin/accounts/*/approve": each * stands for one id
    bool signedIn = true; // false only for signing in
    std::function<ApiReply(const AdminCall&)> handler;

    // The ids the pattern's stars stand for, or nullopt when the path is another one.
    std::optional<QStringList> match(const QStringList& segments) const {
        const QStringList parts = pattern.split(QLatin1Char('/'));
        if (parts.size() != segments.size())
            return std::nullopt;
        QStringList ids;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (parts[i] == QLatin1String("*")) {
                if (segments[i].isEmpty())
                    return std::nullopt;
                ids.append(segments[i]);
            } else if (parts[i] != segments[i]) {
                return std::nullopt;
            }
        }
        return ids;
    }
};

// One table per resource, each in a file of its own.
QList<AdminRoute> adminSessionRoutes(AdminServices& services);
QList<AdminRoute> adminAccountRoutes(AdminServices& services);
QList<AdminRoute> adminOfficeRoutes(AdminServices& services);
QList<AdminRoute> adminAttendanceRoutes(AdminServices& services);
QList<AdminRoute> adminAuditRoutes(AdminServices& services);
