#pragma once

#include "options.h"

// approve | reject | suspend | list against a database file; returns the process exit code.
int runAdminCommand(const AdminOptions& options);
