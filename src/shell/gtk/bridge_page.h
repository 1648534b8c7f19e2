#pragma once

// The bridge's page-side library is the same for every window shell and lives
// with the portable shell; this window shell names it from here.

#include "shell/bridge_page.h"
