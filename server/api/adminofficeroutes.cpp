/*
 * Lists, adds and edits the offices of the signed-in administrator's institute. A body goes
 * through officeFields, which gathers all its problems before throwing, then to the organisation
 * service inside withFieldNames, so problems from either side reach the form under the API's
 * names. The directory is the reading side: it gives the list, the state before an edit and the
 * record sent back after a change.
 */
#include "admindirectory.h"
#include "adminfields.h"
#include "adminroute.h"
#include "jsonreply.h"
#include "organisationservice.h"

#include <QJsonArray>

namespace {
// Keys are the services' names, values the API's. A name not listed here passes through
// withFieldNames unchanged, which is why officeFields can throw problems already under the API's
// names from inside the same wrapper.
const QHash<QString, QString> fieldNames{
    {QStringLiteral("lat"), QStringLiteral("latitude")},
    {QStringLiteral("lng"), QStringLiteral("longitude")},
    {QStringLiteral("radius"), QStringLiteral("radiusMeters")},
    {QStringLiteral("hours"), QStringLiteral("checkOutTime")},
    {QStringLiteral("days"), QStringLiteral("workingDays")},
    {QStringLiteral("time-zone"), QStringLiteral("timeZone")},
};

// The body's fields as the office operations take them; those not in the body stay unset.
// `current` gives the other end of the hours when an edit changes only one.
OfficeFields officeFields(const QJsonObject& body, const std::optional<QJsonObject>& current) {
    QList<FieldProblem> problems;
    OfficeFields fields;
    fields.name = text(body, QStringLiteral("name"), problems);
    fields.lat = numberOrText(body, QStringLiteral("latitude"), problems);
    fields.lng = numberOrText(body, QStringLiteral("longitude"), problems);
    fields.radius = numberOrText(body, QStringLiteral("radiusMeters"), problems);
    auto opens = text(body, QStringLiteral("checkInTime"), problems);
    auto closes = text(body, QStringLiteral("checkOutTime"), problems);
    // An edit that moves only the closing time keeps the stored opening: 09:00 to 17:00 with
    // checkOutTime "18:00" becomes "09:00-18:00". With neither end given, the hours stay unset.
    if (current && (opens || closes)) {
        if (!opens)
            opens = current->value(QStringLiteral("checkInTime")).toString();
        if (!closes)
            closes = current->value(QStringLiteral("checkOutTime")).toString();
    }
    // Without a current office, one end alone cannot form a range and is reported.
    if (opens && closes)
        fields.hours = *opens + QLatin1Char('-') + *closes;
    else if (opens || closes)
        problems.append(
            {QStringLiteral("checkOutTime"), QStringLiteral("and checkInTime must both be given")});
    const QJsonValue days = body.value(QStringLiteral("workingDays"));
    if (days.isArray()) {
        QStringList names;
        for (const QJsonValue& day : days.toArray())
            if (day.isString())
                names.append(day.toString().left(16));
            else
                problems.append(
                    {QStringLiteral("workingDays"), QStringLiteral("must be a list of day names")});
        // An empty list still sets the days, to an empty text, which differs from leaving the
        // member out.
        fields.days = names.join(QLatin1Char(','));
    } else if (!days.isUndefined() && !days.isNull()) {
        problems.append({QStringLiteral("workingDays"), QStringLiteral("must be a list of day names")});
    }
    fields.timeZone = text(body, QStringLiteral("timeZone"), problems);
    if (!problems.isEmpty())
        throw ServiceError(problems);
    return fields;
}

// Looks only through the list the directory gives for this institute; an id not in it gives
// nullopt, which the PATCH route turns into a 404.
std::optional<QJsonObject> officeById(AdminDirectory& directory, const QString& instituteId,
                                      const QString& id) {
    for (const QJsonValue& office : directory.offices(instituteId))
        if (office[QStringLiteral("id")].toString() == id)
            return office.toObject();
    return std::nullopt;
}
} // namespace

QList<AdminRoute> adminOfficeRoutes(AdminServices& s) {
    auto* directory = &s.directory;
    auto* organisations = &s.organisations;
    return {
        {"GET", QStringLiteral("admin/offices"), true,
         [directory](const AdminCall& call) { return json(directory->offices(call.admin->instituteId)); }},
        {"POST", QStringLiteral("admin/offices"), true,
         [directory, organisations](const AdminCall& call) {
             const AdminCaller& admin = *call.admin;
             const auto added = withFieldNames(fieldNames, [&] {
                 return organisations->addOffice(Actor::administrator(admin.email), admin.instituteCode,
                                                 officeFields(call.body, std::nullopt));
             });
             // Read back through the directory, so the reply has the same form as an entry of the
             // GET list. 201 marks a change, 200 an add that changed nothing.
             return json(*officeById(*directory, admin.instituteId, added.value.id),
                         added.changed ? 201 : 200);
         }},
        {"PATCH", QStringLiteral("admin/offices/*"), true,
         [directory, organisations](const AdminCall& call) {
             const AdminCaller& admin = *call.admin;
             // Read before the edit because it serves three ends: the 404, the stored name that
             // tells the service which office to edit, and the missing end of the hours.
             const auto current = officeById(*directory, admin.instituteId, call.ids[0]);
             if (!current)
                 throw ServiceError(404, QStringLiteral("NOT_FOUND"),
                                    QStringLiteral("There is no such office."));
             withFieldNames(fieldNames, [&] {
                 return organisations->editOffice(Actor::administrator(admin.email), admin.instituteCode,
                                                  current->value(QStringLiteral("name")).toString(),
                                                  officeFields(call.body, current));
             });
             // Looked up by id, as the edit may have changed the name.
             return json(*officeById(*directory, admin.instituteId, call.ids[0]));
         }},
    };
}
