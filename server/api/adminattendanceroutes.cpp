#include "adminroute.h"
#include "jsonreply.h"

QList<AdminRoute> adminAttendanceRoutes(AdminServices&) {
    return {};
}
