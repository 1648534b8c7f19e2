#pragma once

// This process's own launch as the portable core sees it: the argument list
// (program path first) and the working directory, in UTF-8.

#include "shell/contract/services.h"

namespace vanto::shell::win32 {

// The arguments are split from GetCommandLineW by the rules of
// CommandLineToArgvW; text that is not valid UTF-16 becomes U+FFFD.
Launch current_process_launch();

}  // namespace vanto::shell::win32
