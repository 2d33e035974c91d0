#include "admindirectory.h"
#include "adminroute.h"
#include "authservice.h"
#include "jsonreply.h"

namespace {
[[noreturn]] void noSuchAccount() {
    throw ServiceError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such account."));
}
} // namespace

QList<AdminRoute> adminAccountRoutes(AdminServices& s) {
    auto* directory = &s.directory;
    auto* auth = &s.auth;
    // Approve, reject and suspend differ only in the status they set.
    const auto statusChange = [directory, auth](const QString& status) {
        return [directory, auth, status](const AdminCall& call) {
            const auto account = directory->employee(call.admin->instituteId, call.ids[0]);
            if (!account)
                noSuchAccount();
            auth->setStatus(account->value(QStringLiteral("email")).toString(), status);
            return json(*directory->employee(call.admin->instituteId, call.ids[0]));
        };
    };
    return {
        {"GET", QStringLiteral("admin/accounts"), true,
         [directory](const AdminCall& call) {
             std::optional<QString> status;
             if (call.request.query.hasQueryItem(QStringLiteral("status"))) {
                 status = call.request.query.queryItemValue(QStringLiteral("status"));
                 if (!QStringList{AuthService::pending, AuthService::approved, AuthService::rejected,
                                  AuthService::suspended}
                          .contains(*status))
                     throw ServiceError(400, QStringLiteral("VALIDATION_FAILED"),
                                        QStringList{QStringLiteral(
                                            "status must be PENDING, APPROVED, REJECTED or SUSPENDED")});
             }
             return json(directory->employees(call.admin->instituteId, status));
         }},
        {"POST", QStringLiteral("admin/accounts/*/approve"), true, statusChange(AuthService::approved)},
        {"POST", QStringLiteral("admin/accounts/*/reject"), true, statusChange(AuthService::rejected)},
        {"POST", QStringLiteral("admin/accounts/*/suspend"), true, statusChange(AuthService::suspended)},
    };
}
