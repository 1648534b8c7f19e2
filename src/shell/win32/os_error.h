#pragma once

// Errors of Win32 calls, described the way the OS describes them.

#include <windows.h>

#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

// "<what>: <the system's message for code> (os error <code>)".
Error os_error(std::string_view what, DWORD code);

// The same for the calling thread's last error.
Error last_os_error(std::string_view what);

}  // namespace vanto::shell::win32
