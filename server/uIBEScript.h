#pragma once

// The database server module: administration calls and the script runner.

#include "server/ScriptRunner.h"
#include "server/ServerAdmin.h"
