#include "admindirectory.h"
#include "adminroute.h"
#include "jsonreply.h"

QList<AdminRoute> adminOfficeRoutes(AdminServices& s) {
    auto* directory = &s.directory;
    return {
        {"GET", QStringLiteral("admin/offices"), true,
         [directory](const AdminCall& call) { return json(directory->offices(call.admin->instituteId)); }},
    };
}
