#include "readiness.h"

#include "database.h"
#include "serviceerror.h"

QJsonObject Readiness::check() {
    // A database the schema moved past (a newer server migrated it) or behind (restored from an
    // older copy) is not one this server may write.
    const int version = m_db.schemaVersion();
    if (version != Database::currentSchemaVersion())
        throw ServiceError(503, QStringLiteral("SCHEMA_NOT_CURRENT"),
                           QStringLiteral("The database has schema version %1; this server writes %2.")
                               .arg(version)
                               .arg(Database::currentSchemaVersion()));
    return {{QStringLiteral("status"), QStringLiteral("ready")}};
}
