#include "adminroute.h"
#include "jsonreply.h"

QList<AdminRoute> adminAuditRoutes(AdminServices&) {
    return {};
}
