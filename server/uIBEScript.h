#pragma once

// The database server module: administration calls and the script runner.

#include "server/ServerAdmin.h"
