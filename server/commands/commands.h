#pragma once

#include "options.h"

// Runs an administrator's command against the database it names; returns the exit code:
// 0 done (also when there was nothing to change), 1 refused or failed.
int runAdminCommand(const AdminCommand& command);
