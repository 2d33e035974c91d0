/*
 * Defines the console's calls for listing employees, changing an account's status and moving an
 * employee to an office. Handlers look the account up by id within the administrator's own
 * institute, then pass its email to OrganisationService, which works by email and name rather than
 * id. After a change the account is read again for the reply. Refusals are thrown as ServiceError.
 */
#include "admindirectory.h"
#include "adminroute.h"
#include "authservice.h"
#include "fieldreader.h"
#include "jsonreply.h"
#include "organisationservice.h"

namespace {
// Marked noreturn because callers dereference the account right after the check.
[[noreturn]] void noSuchAccount() {
    throw ServiceError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such account."));
}
} // namespace

QList<AdminRoute> adminAccountRoutes(AdminServices& s) {
    // Handlers outlive this function, so they capture these pointers by value. The services must
    // live as long as the route table.
    auto* directory = &s.directory;
    auto* organisations = &s.organisations;
    // Approve, reject and suspend differ only in the status they set.
    const auto statusChange = [directory, organisations](const QString& status) {
        // Each returned handler holds its own copy of status, so one lambda serves three routes.
        return [directory, organisations, status](const AdminCall& call) {
            const AdminCaller& admin = *call.admin;
            // The id stands where the pattern has its "*". An id from another institute finds
            // nothing here and gets the same 404 as an unknown one, before anything is changed.
            const auto account = directory->employee(admin.instituteId, call.ids[0]);
            if (!account)
                noSuchAccount();
            organisations->setAccountStatus(Actor::administrator(admin.email),
                                            account->value(QStringLiteral("email")).toString(), status, {},
                                            admin.instituteCode);
            // A second read, since the account fetched above still shows the earlier status.
            return json(*directory->employee(admin.instituteId, call.ids[0]));
        };
    };
    return {
        {"GET", QStringLiteral("admin/accounts"), true,
         [directory](const AdminCall& call) {
             std::optional<QString> status;
             // Leaving the parameter out passes nullopt on. An empty "?status=" counts as present,
             // matches none of the four statuses and is refused; the comparison is case-sensitive,
             // so "approved" is refused too.
             if (call.request.query.hasQueryItem(QStringLiteral("status"))) {
                 status = call.request.query.queryItemValue(QStringLiteral("status"));
                 if (!QStringList{AuthService::pending, AuthService::approved, AuthService::rejected,
                                  AuthService::suspended}
                          .contains(*status))
                     throw ServiceError(QList<FieldProblem>{
                         {QStringLiteral("status"),
                          QStringLiteral("must be PENDING, APPROVED, REJECTED or SUSPENDED")}});
             }
             return json(directory->employees(call.admin->instituteId, status));
         }},
        {"POST", QStringLiteral("admin/accounts/*/approve"), true, statusChange(AuthService::approved)},
        {"POST", QStringLiteral("admin/accounts/*/reject"), true, statusChange(AuthService::rejected)},
        {"POST", QStringLiteral("admin/accounts/*/suspend"), true, statusChange(AuthService::suspended)},
        {"PATCH", QStringLiteral("admin/accounts/*"), true,
         [directory, organisations](const AdminCall& call) {
             const AdminCaller& admin = *call.admin;
             FieldReader f(call.body);
             const QString officeId = f.requiredString(QStringLiteral("officeId"), limits::token);
             // Throws before any lookup, so an invalid officeId never reaches the directory.
             f.throwIfInvalid();
             const auto account = directory->employee(admin.instituteId, call.ids[0]);
             if (!account)
                 noSuchAccount();
             // Resolves the id to a name within the institute, because assignEmployee() takes the
             // office by name. Both lookups come before the change, so a 404 leaves the account as
             // it was.
             const auto office = directory->officeName(admin.instituteId, officeId);
             if (!office)
                 throw ServiceError(404, QStringLiteral("NOT_FOUND"),
                                    QStringLiteral("There is no such office."));
             organisations->assignEmployee(Actor::administrator(admin.email),
                                           account->value(QStringLiteral("email")).toString(), *office,
                                           admin.instituteCode);
             return json(*directory->employee(admin.instituteId, call.ids[0]));
         }},
    };
}
