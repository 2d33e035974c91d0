/*
 * Keeps organisations, offices and accounts in SQL tables, with one method for each operation an
 * administrator can ask for. A change trims and checks its input, looks up the rows it depends on,
 * then writes the row and an audit entry inside one transaction. A request that would alter
 * nothing returns the stored record with `changed` false before any write. The find methods return
 * an empty optional when no row matches, and their callers turn that into an error or an insert.
 * Rows are read by column position, so each column list and its reader have to change together.
 */
#include "organisationservice.h"

#include "auditlog.h"
#include "authservice.h"
#include "clock.h"
#include "database.h"
#include "fieldreader.h"
#include "notices.h"
#include "office.h"
#include "outbox.h"
#include "serviceerror.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace {
// Ids are made here rather than by the database, so a new record's id is known before its INSERT
// and can go into the audit entry as well.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Being noreturn, it lets callers dereference an optional straight after the check that calls it.
[[noreturn]] void notFound(const QString& message) {
    throw ServiceError(404, QStringLiteral("NOT_FOUND"), message);
}

// Callers collect every problem first and call this once, so an administrator sees all the bad
// fields in one answer.
void throwIfAny(const QList<FieldProblem>& problems) {
    if (!problems.isEmpty())
        throw ServiceError(problems);
}

// Codes are typed on a phone at sign-up: letters, digits, '-' and '_', no spaces.
bool isOrganisationCode(const QString& code) {
    // Built once and kept, being static. The first class needs one letter or digit, so an empty
    // code and "-hq" both fail while "hq-1" passes.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return code.size() <= limits::instituteCode && pattern.match(code).hasMatch();
}

// Expects a name that is already trimmed: a blank one is then empty and is refused. The text has
// no subject, since the caller pairs it with a field name.
std::optional<QString> nameProblem(const QString& name) {
    if (name.isEmpty() || name.size() > limits::fullName || hasControlCharacters(name))
        return QStringLiteral("must be a name of 1 to %1 characters on one line").arg(limits::fullName);
    return std::nullopt;
}

// The order is a contract with officeFrom, which reads by index. Any query using this must alias
// offices as `o` and institutes as `i`. The subquery counts the assigned accounts for each office
// row, which is what removeOffice relies on.
const QString officeColumns = QStringLiteral(
    "o.id, i.code, o.name, o.latitude, o.longitude, o.radius_meters, o.check_in_time, o.check_out_time,"
    " o.working_days, o.time_zone, (SELECT COUNT(*) FROM accounts a WHERE a.office_id = o.id)");

// Fills the settings directly, without going through OfficeSettings::apply, so stored values are
// taken as they are and not checked again.
OfficeListing officeFrom(const QSqlQuery& q) {
    OfficeListing o;
    o.id = q.value(0).toString();
    o.organisationCode = q.value(1).toString();
    o.settings.name = q.value(2).toString();
    o.settings.latitude = q.value(3).toDouble();
    o.settings.longitude = q.value(4).toDouble();
    o.settings.radiusMeters = q.value(5).toLongLong();
    // Times are stored as text. addOffice and editOffice write them with this same format; a text
    // that doesn't match it would be read as an invalid QTime.
    o.settings.opens = QTime::fromString(q.value(6).toString(), timeOfDayFormat);
    o.settings.closes = QTime::fromString(q.value(7).toString(), timeOfDayFormat);
    o.settings.workingDays = q.value(8).toInt();
    o.settings.timeZone = q.value(9).toString();
    o.employees = q.value(10).toLongLong();
    return o;
}

// The order has to match accountFrom, and through it the member order of AccountListing.
const QString accountColumns =
    QStringLiteral("a.id, a.email, a.full_name, a.role, a.status, a.email_verified, i.code, o.name");
// Left joins keep accounts that have no organisation or no office. Inner joins would drop them
// from every listing and lookup.
const QString accountJoins = QStringLiteral(" FROM accounts a LEFT JOIN institutes i ON i.id = "
                                            "a.institute_id LEFT JOIN offices o ON o.id = a.office_id");

// Initialises the struct by position, so reordering AccountListing's members or the columns would
// silently swap texts. A null code or office name from the left joins becomes an empty string,
// which is how the listing says "none".
AccountListing accountFrom(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString(), q.value(5).toBool(),   q.value(6).toString(), q.value(7).toString()};
}

// Takes the query by non-const reference because next() and finish() change it. The rows are
// copied out before finish() releases the result set.
QList<AccountListing> accountsFrom(QSqlQuery& q) {
    QList<AccountListing> rows;
    while (q.next())
        rows.append(accountFrom(q));
    q.finish();
    return rows;
}
} // namespace

// The id is left out; audit entries carry it separately.
QJsonObject Organisation::toJson() const {
    return {{"code", code}, {"name", name}};
}

// This is also the before and after picture in the audit log, so a setting missing here would be
// missing from the record of an edit. The days are written as text: bits 0 to 4 set, 1+2+4+8+16 =
// 31, read "Mon-Fri". Id, organisation and employee count are left out.
QJsonObject OfficeListing::toJson() const {
    return {{"name", settings.name},
            {"lat", settings.latitude},
            {"lng", settings.longitude},
            {"radius", settings.radiusMeters},
            {"hours", hoursText(settings.opens, settings.closes)},
            {"days", workingDaysText(settings.workingDays)},
            {"timeZone", settings.timeZone}};
}

QJsonObject AccountListing::toJson() const {
    QJsonObject json{{"email", email}, {"name", fullName}, {"role", role}, {"status", status}};
    // No organisation is written as JSON null rather than "", so a reader can tell "none" from a
    // text; the office is treated the same way.
    json.insert("organisation", organisationCode.isEmpty() ? QJsonValue() : QJsonValue(organisationCode));
    json.insert("office", officeName.isEmpty() ? QJsonValue() : QJsonValue(officeName));
    return json;
}

// The database and the clock are kept as references, so both must outlive the service. The hasher
// is its own copy.
OrganisationService::OrganisationService(Database& db, const Clock& clock, PasswordHasher hasher)
    : m_db(db), m_clock(clock), m_hasher(hasher) {}

// Returns the code as stored, not as typed, which is why callers compare and print the returned
// one. The second query lowers both sides to ignore case; the first leaves the comparison to the
// column itself.
std::optional<Organisation> OrganisationService::findOrganisation(const QString& code) {
    QSqlQuery& q =
        m_db.exec(m_db.dialect(QStringLiteral("SELECT id, code, name FROM institutes WHERE code = ?"),
                               QStringLiteral("SELECT id, code, name FROM institutes"
                                              " WHERE lower(code) = lower(?)")),
                  {code.trimmed()});
    std::optional<Organisation> found;
    if (q.next())
        found = Organisation{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    q.finish();
    return found;
}

// For callers that can't go on without the organisation: it throws 404 instead of returning empty.
// Called inside a transaction, the exception leaves the transaction's lambda before anything is
// written.
Organisation OrganisationService::organisation(const QString& orgCode) {
    const auto found = findOrganisation(orgCode);
    if (!found)
        notFound(QStringLiteral("No organisation has the code %1.").arg(orgCode));
    return *found;
}

// The search is limited to one organisation, so two organisations may each have an office of the
// same name. Only the typed name is trimmed; stored names were trimmed or checked when written.
std::optional<OfficeListing> OrganisationService::findOffice(const QString& instituteId,
                                                             const QString& name) {
    QSqlQuery& q =
        m_db.exec(QStringLiteral("SELECT %1 FROM offices o JOIN institutes i ON i.id = o.institute_id"
                                 " WHERE o.institute_id = ? AND o.name = ?")
                      .arg(officeColumns),
                  {instituteId, name.trimmed()});
    std::optional<OfficeListing> found;
    if (q.next())
        found = officeFrom(q);
    q.finish();
    return found;
}

// Normalises the address itself, so callers may pass it as typed. It matches accounts of any role
// and organisation; callers check those themselves.
std::optional<AccountListing> OrganisationService::findAccount(const QString& email) {
    QSqlQuery& q =
        m_db.exec(QStringLiteral("SELECT %1%2 WHERE a.email = ?").arg(accountColumns, accountJoins),
                  {normalizedEmail(email)});
    std::optional<AccountListing> found;
    if (q.next())
        found = accountFrom(q);
    q.finish();
    return found;
}

Outcome<Organisation> OrganisationService::addOrganisation(const Actor& actor, const QString& name,
                                                           const QString& code) {
    // Trimmed before the checks, so what is checked is exactly what gets stored and compared.
    const QString n = name.trimmed();
    const QString c = code.trimmed();
    QList<FieldProblem> problems;
    if (const auto problem = nameProblem(n))
        problems.append({QStringLiteral("name"), *problem});
    if (!isOrganisationCode(c))
        problems.append(
            {QStringLiteral("code"),
             QStringLiteral("must be 1 to %1 letters, digits, '-' or '_', starting with a letter or digit")
                 .arg(limits::instituteCode)});
    throwIfAny(problems);
    return m_db.transaction([&]() -> Outcome<Organisation> {
        // The lookup ignores case but the name must match exactly. With code "ACME" and name "Acme
        // Ltd" stored, adding "acme" with "Acme Ltd" returns the stored record unchanged, while
        // "acme" with "ACME LTD" is a 409.
        if (const auto existing = findOrganisation(c)) {
            if (existing->name == n)
                return {*existing, false};
            throw ServiceError(409, QStringLiteral("CODE_TAKEN"),
                               QStringLiteral("The code %1 belongs to the organisation \"%2\".")
                                   .arg(existing->code, existing->name));
        }
        const Organisation created{newId(), c, n};
        m_db.exec(QStringLiteral("INSERT INTO institutes (id, code, name) VALUES (?, ?, ?)"),
                  {created.id, created.code, created.name});
        // The entry's values go by position: action, organisation id, subject, state before, state
        // after, reason. An addition has no state before, hence the nullopt.
        AuditLog(m_db, m_clock)
            .record(
                actor,
                {QStringLiteral("org.add"), created.id, created.code, std::nullopt, created.toJson(), {}});
        return {created, true};
    });
}

Outcome<OfficeListing> OrganisationService::addOffice(const Actor& actor, const QString& orgCode,
                                                      const OfficeFields& fields) {
    OfficeSettings settings;
    // Passing true makes a missing field a problem too, since a new office has no earlier values
    // to fall back on. Nothing has touched the database yet when this throws.
    throwIfAny(settings.apply(fields, true));
    return m_db.transaction([&]() -> Outcome<OfficeListing> {
        const Organisation org = organisation(orgCode);
        // The whole settings are compared, coordinates exactly, so a repeated call with equal
        // values passes as already done and any single difference is a conflict.
        if (const auto existing = findOffice(org.id, settings.name)) {
            if (existing->settings == settings)
                return {*existing, false};
            throw ServiceError(
                409, QStringLiteral("OFFICE_EXISTS"),
                QStringLiteral("%1 already has an office named \"%2\"; change it with office edit.")
                    .arg(org.code, settings.name));
        }
        const QString id = newId();
        // A new office goes after the existing ones. With no rows MAX is null and COALESCE gives
        // 0; with positions 0, 1 and 3 the next is 4, so gaps left by removals are not filled and
        // the order of the others stays.
        const qint64 position =
            m_db.scalar(QStringLiteral(
                            "SELECT COALESCE(MAX(position) + 1, 0) FROM offices WHERE institute_id = ?"),
                        {org.id})
                .value_or(QVariant(0))
                .toLongLong();
        // The values are bound in the order of this column list, which puts time_zone before
        // working_days, the reverse of OfficeSettings.
        m_db.exec(QStringLiteral("INSERT INTO offices (id, institute_id, position, name, latitude, longitude,"
                                 " radius_meters, check_in_time, check_out_time, time_zone, working_days)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, org.id, position, settings.name, settings.latitude, settings.longitude,
                   settings.radiusMeters, settings.opens.toString(timeOfDayFormat),
                   settings.closes.toString(timeOfDayFormat), settings.timeZone, settings.workingDays});
        // The count is 0 without a query, because no account can refer to an id that was made a
        // moment ago.
        const OfficeListing created{id, org.code, settings, 0};
        AuditLog(m_db, m_clock)
            .record(
                actor,
                {QStringLiteral("office.add"), org.id, settings.name, std::nullopt, created.toJson(), {}});
        return {created, true};
    });
}

Outcome<OfficeListing> OrganisationService::editOffice(const Actor& actor, const QString& orgCode,
                                                       const QString& officeName,
                                                       const OfficeFields& changes) {
    return m_db.transaction([&]() -> Outcome<OfficeListing> {
        const Organisation org = organisation(orgCode);
        // Unlike addOffice, the fields are checked inside the transaction, because unset ones take
        // their value from the row read here.
        const auto before = findOffice(org.id, officeName);
        if (!before)
            notFound(QStringLiteral("%1 has no office named \"%2\".").arg(org.code, officeName));
        // Works on a copy: `before` is still needed for the comparison, the rename check and the
        // audit entry.
        OfficeListing after = *before;
        throwIfAny(after.settings.apply(changes, false));
        // Compares results, not which fields were given: setting the radius to 200 on an office
        // that already has 200 writes nothing and leaves no audit entry.
        if (after.settings == before->settings)
            return {after, false};
        // Looked up only when the name really changes; otherwise the search would find this same
        // office and refuse every edit that keeps its name.
        if (after.settings.name != before->settings.name && findOffice(org.id, after.settings.name))
            throw ServiceError(
                409, QStringLiteral("OFFICE_EXISTS"),
                QStringLiteral("%1 already has an office named \"%2\".").arg(org.code, after.settings.name));
        const OfficeSettings& s = after.settings;
        // The row is addressed by id, as the name may be one of the values being changed.
        m_db.exec(QStringLiteral(
                      "UPDATE offices SET name = ?, latitude = ?, longitude = ?, radius_meters = ?,"
                      " check_in_time = ?, check_out_time = ?, time_zone = ?, working_days = ? WHERE id = ?"),
                  {s.name, s.latitude, s.longitude, s.radiusMeters, s.opens.toString(timeOfDayFormat),
                   s.closes.toString(timeOfDayFormat), s.timeZone, s.workingDays, before->id});
        // The subject is the name the office had before the edit, so a rename is filed under the
        // old name, with the new one in the state after.
        AuditLog(m_db, m_clock)
            .record(actor, {QStringLiteral("office.edit"),
                            org.id,
                            before->settings.name,
                            before->toJson(),
                            after.toJson(),
                            {}});
        return {after, true};
    });
}

void OrganisationService::removeOffice(const Actor& actor, const QString& orgCode,
                                       const QString& officeName) {
    m_db.transaction([&] {
        const Organisation org = organisation(orgCode);
        const auto office = findOffice(org.id, officeName);
        if (!office)
            notFound(QStringLiteral("%1 has no office named \"%2\".").arg(org.code, officeName));
        // The count came with the office from findOffice, in this same transaction.
        if (office->employees > 0)
            throw ServiceError(
                409, QStringLiteral("OFFICE_IN_USE"),
                QStringLiteral("\"%1\" has accounts assigned to it (%2); assign them elsewhere first.")
                    .arg(office->settings.name)
                    .arg(office->employees));
        // Attendance keeps the office it was recorded at, for the reports.
        if (m_db.scalar(QStringLiteral("SELECT 1 FROM attendance WHERE office_id = ? LIMIT 1"), {office->id}))
            throw ServiceError(409, QStringLiteral("OFFICE_IN_USE"),
                               QStringLiteral("Attendance was recorded at \"%1\"; its records keep it.")
                                   .arg(office->settings.name));
        // Reached only when no account and no attendance row refers to the office, so the delete
        // leaves neither pointing at a missing one.
        m_db.exec(QStringLiteral("DELETE FROM offices WHERE id = ?"), {office->id});
        // The entry is built from the listing read earlier, as the row is already gone. Here the
        // state after is the one left out.
        AuditLog(m_db, m_clock)
            .record(actor, {QStringLiteral("office.remove"),
                            org.id,
                            office->settings.name,
                            office->toJson(),
                            std::nullopt,
                            {}});
    });
}

// An unknown code is a 404, while an organisation without offices gives an empty list.
QList<OfficeListing> OrganisationService::offices(const QString& orgCode) {
    const Organisation org = organisation(orgCode);
    // The position decides the order, and the second sort key only settles equal positions so that
    // the order stays fixed. rowid is SQLite's own, so the other form sorts by id. The columns are
    // filled in after the dialect is chosen, so both forms need the same %1.
    QSqlQuery& q =
        m_db.exec(m_db.dialect(QStringLiteral("SELECT %1 FROM offices o JOIN institutes i ON i.id ="
                                              " o.institute_id WHERE o.institute_id = ?"
                                              " ORDER BY o.position, o.rowid"),
                               QStringLiteral("SELECT %1 FROM offices o JOIN institutes i ON i.id ="
                                              " o.institute_id WHERE o.institute_id = ?"
                                              " ORDER BY o.position, o.id"))
                      .arg(officeColumns),
                  {org.id});
    QList<OfficeListing> rows;
    while (q.next())
        rows.append(officeFrom(q));
    q.finish();
    return rows;
}

Outcome<AccountListing> OrganisationService::assignEmployee(const Actor& actor, const QString& email,
                                                            const QString& officeName,
                                                            const std::optional<QString>& orgCode) {
    return m_db.transaction([&]() -> Outcome<AccountListing> {
        const auto before = findAccount(email);
        if (!before)
            notFound(QStringLiteral("No account has the email %1.").arg(normalizedEmail(email)));
        m_db.lockAccount(before->id);
        // Checked before the organisation and the office, so an administrator's account gets this
        // answer whatever else was passed.
        if (before->role != employeeRole)
            throw ServiceError(
                409, QStringLiteral("NOT_AN_EMPLOYEE"),
                QStringLiteral("%1 is an administrator's account, not an employee's.").arg(before->email));
        // The account's own organisation decides; `orgCode` only has to agree with it. An account
        // in A succeeds with A or with no code and is refused with B, and an account without an
        // organisation takes the one `orgCode` names. An unknown code is a 404 in each case.
        std::optional<Organisation> org;
        if (orgCode)
            org = organisation(*orgCode);
        if (!before->organisationCode.isEmpty()) {
            // The listing holds only the code, so the organisation is looked up again for its id.
            // Ids are compared rather than codes, which makes the case of the typed code
            // irrelevant.
            const Organisation own = organisation(before->organisationCode);
            if (org && org->id != own.id)
                throw ServiceError(
                    409, QStringLiteral("OTHER_ORGANISATION"),
                    QStringLiteral("%1 belongs to %2, not %3.").arg(before->email, own.code, org->code));
            org = own;
        }
        // Still empty only when the account has no organisation and no code was given. It is
        // reported as a problem of the field "org", since giving that field resolves it.
        if (!org)
            throw ServiceError(QList<FieldProblem>{
                {QStringLiteral("org"),
                 QStringLiteral("is required: %1 belongs to no organisation yet").arg(before->email)}});
        // Searched within the chosen organisation only, so an office elsewhere is reported as not
        // found and can't be assigned.
        const auto office = findOffice(org->id, officeName);
        if (!office)
            notFound(QStringLiteral("%1 has no office named \"%2\".").arg(org->code, officeName));
        AccountListing after = *before;
        after.organisationCode = org->code;
        after.officeName = office->settings.name;
        // Both are compared, because two organisations may use the same office name.
        if (after.officeName == before->officeName && after.organisationCode == before->organisationCode)
            return {after, false};
        // Both columns are set in one statement, so an account that had no organisation joins it
        // together with its office.
        m_db.exec(QStringLiteral("UPDATE accounts SET institute_id = ?, office_id = ? WHERE id = ?"),
                  {org->id, office->id, before->id});
        AuditLog(m_db, m_clock)
            .record(actor, {QStringLiteral("employee.assign"),
                            org->id,
                            before->email,
                            before->toJson(),
                            after.toJson(),
                            {}});
        return {after, true};
    });
}

QList<AccountListing> OrganisationService::employees(const std::optional<QString>& orgCode,
                                                     const std::optional<QString>& status) {
    // Each condition added below appends its placeholder and its value together. The values are
    // bound in order (role, status, organisation), so a new condition must keep the two in step.
    QString where = QStringLiteral(" WHERE a.role = ?");
    QVariantList values{employeeRole};
    if (status) {
        // Spaces and case are forgiven here, so " approved " works as a filter. An unknown status
        // is an error instead of an empty list, which could be taken for "nobody", and the message
        // quotes at most 32 characters of it.
        const QString s = status->trimmed().toUpper();
        if (s != AuthService::pending && s != AuthService::approved && s != AuthService::rejected &&
            s != AuthService::suspended)
            throw ServiceError(QList<FieldProblem>{
                {QStringLiteral("status"),
                 QStringLiteral("must be PENDING, APPROVED, REJECTED or SUSPENDED, not \"%1\"")
                     .arg(status->left(32))}});
        where += QStringLiteral(" AND a.status = ?");
        values << s;
    }
    if (orgCode) {
        where += QStringLiteral(" AND a.institute_id = ?");
        // Goes through organisation(), so an unknown code is a 404 rather than a list with no
        // rows.
        values << organisation(*orgCode).id;
    }
    // Accounts created in the same millisecond are put in order by email, which keeps the listing
    // stable between calls.
    return accountsFrom(m_db.exec(QStringLiteral("SELECT %1%2%3 ORDER BY a.created_at, a.email")
                                      .arg(accountColumns, accountJoins, where),
                                  values));
}

// Has no role condition, so administrators are listed along with employees, and accounts without
// an organisation too.
QList<AccountListing> OrganisationService::accounts() {
    return accountsFrom(m_db.exec(
        QStringLiteral("SELECT %1%2 ORDER BY a.created_at, a.email").arg(accountColumns, accountJoins)));
}

Outcome<AccountListing> OrganisationService::addAdministrator(const Actor& actor, const QString& orgCode,
                                                              const QString& email, const QString& fullName,
                                                              const QString& password) {
    const QString address = normalizedEmail(email);
    const QString name = fullName.trimmed();
    QList<FieldProblem> problems;
    if (!isEmailAddress(address))
        problems.append({QStringLiteral("email"), QStringLiteral("must be an e-mail address")});
    if (const auto problem = nameProblem(name))
        problems.append({QStringLiteral("name"), *problem});
    // An overlong password gets only this problem and isn't passed to passwordProblems. For the
    // others, the leading "password " (9 characters) is cut from each text, because the field name
    // is already given beside it.
    if (password.size() > limits::password)
        problems.append({QStringLiteral("password"),
                         QStringLiteral("must be at most %1 characters").arg(limits::password)});
    else
        for (const QString& p : passwordProblems(password, QStringLiteral("password")))
            problems.append({QStringLiteral("password"), p.mid(QStringLiteral("password ").size())});
    throwIfAny(problems);
    // The organisation and the address are settled before the costly hash, so a refused or
    // repeated request returns without paying for it.
    const Organisation org = organisation(orgCode);
    if (const auto existing = findAccount(address)) {
        // Both codes are as stored, so they compare exactly. An employee with this address, or an
        // administrator of another organisation, is a conflict: an existing account is never
        // promoted or moved here.
        if (existing->role == adminRole && existing->organisationCode == org.code)
            return {*existing, false};
        throw ServiceError(409, QStringLiteral("EMAIL_TAKEN"),
                           QStringLiteral("An account with the email %1 already exists.").arg(address));
    }
    // Hashing at full cost takes a moment: outside the transaction.
    const QString hash = m_hasher.hash(password);
    return m_db.transaction([&]() -> Outcome<AccountListing> {
        // Read once, so that created_at and start_date come from the same instant even around
        // midnight.
        const QDateTime now = m_clock.now();
        // Initialised by position: `true` is emailVerified and the last, empty value means no
        // office. The INSERT writes the same state with its literal 1 and by not naming office_id.
        const AccountListing created{newId(), address,  name, adminRole, AuthService::approved,
                                     true,    org.code, {}};
        m_db.exec(QStringLiteral("INSERT INTO accounts (id, email, full_name, password_hash, role, status,"
                                 " email_verified, institute_id, created_at, start_date)"
                                 " VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                  {created.id, address, name, hash, adminRole, AuthService::approved, org.id,
                   now.toMSecsSinceEpoch(), now.date().toString(dayFormat)});
        // The listing has no field for the password or its hash, so neither gets into the audit
        // entry through toJson.
        AuditLog(m_db, m_clock)
            .record(actor,
                    {QStringLiteral("admin.add"), org.id, address, std::nullopt, created.toJson(), {}});
        return {created, true};
    });
}

Outcome<AccountListing> OrganisationService::setAccountStatus(const Actor& actor, const QString& email,
                                                              const QString& status, const QString& reason,
                                                              const std::optional<QString>& orgCode) {
    // PENDING is not accepted, so an account can't be put back to waiting. The text must match
    // exactly, without the trimming and upper-casing that employees() does.
    if (status != AuthService::approved && status != AuthService::rejected &&
        status != AuthService::suspended)
        throw ServiceError(QList<FieldProblem>{
            {QStringLiteral("status"), QStringLiteral("must be APPROVED, REJECTED or SUSPENDED")}});
    // An empty reason is allowed. The length is measured before the trim that happens when it is
    // recorded, so surrounding spaces count.
    if (reason.size() > 500 || hasControlCharacters(reason))
        throw ServiceError(QList<FieldProblem>{
            {QStringLiteral("reason"), QStringLiteral("must be at most 500 characters on one line")}});
    return m_db.transaction([&]() -> Outcome<AccountListing> {
        const auto before = findAccount(email);
        // Uses the find method, not organisation(), so an unknown code ends in the same message as
        // a missing account.
        const auto org = orgCode ? findOrganisation(*orgCode) : std::nullopt;
        // A missing account, an unknown organisation and an account of another organisation all
        // get the same 404, so the caller isn't told that the address exists elsewhere.
        if (!before || (orgCode && (!org || before->organisationCode != org->code)))
            notFound(QStringLiteral("No account has the email %1.").arg(normalizedEmail(email)));
        m_db.lockAccount(before->id);
        AccountListing after = *before;
        after.status = status;
        // Repeating a status stops here, so it ends no sessions, adds no audit entry and sends no
        // second mail.
        if (before->status == status)
            return {after, false};
        m_db.exec(QStringLiteral("UPDATE accounts SET status = ? WHERE id = ?"), {status, before->id});
        // Ended in the transaction that stores the new status, so the two changes belong together.
        if (status != AuthService::approved)
            AuthService::endSessions(m_db, before->id, m_clock.now().toMSecsSinceEpoch());
        // The listing carries the organisation's code but the audit entry needs its id. An account
        // without an organisation has null here, which becomes an empty string.
        const QString instituteId =
            m_db.scalar(QStringLiteral("SELECT institute_id FROM accounts WHERE id = ?"), {before->id})
                .value_or(QVariant())
                .toString();
        // The last branch can only mean suspended, because the check at the top lets just three
        // statuses through. A new status would need its own branch here and in the notice below.
        const QString action = status == AuthService::approved   ? QStringLiteral("account.approve")
                               : status == AuthService::rejected ? QStringLiteral("account.reject")
                                                                 : QStringLiteral("account.suspend");
        AuditLog(m_db, m_clock)
            .record(actor,
                    {action, instituteId, before->email, before->toJson(), after.toJson(), reason.trimmed()});
        // The owner hears of the change by mail, written with it (sent by whichever server mails).
        const QString organisation =
            m_db.scalar(QStringLiteral("SELECT name FROM institutes WHERE id = ?"), {instituteId})
                .value_or(QString())
                .toString();
        outbox::enqueue(
            m_db,
            notices::accountChanged(status == AuthService::approved   ? notices::AccountChange::approved
                                    : status == AuthService::rejected ? notices::AccountChange::rejected
                                                                      : notices::AccountChange::suspended,
                                    organisation, before->email, before->fullName),
            QDateTime::currentMSecsSinceEpoch());
        return {after, true};
    });
}
