#pragma once

// Errors of Win32 calls, described the way the OS describes them.

#include <windows.h>

#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

// "<what> (<call>): <the system's message for code> (os error <code>)".
Error os_error(std::string_view what, std::string_view call, DWORD code);

// The same for the calling thread's last error, read at once after `call`
// failed. A call that failed without setting one is reported by what it
// returned, `result`: "<what>: <call> returned <result> and set no error".
Error last_os_error(std::string_view what, std::string_view call, std::string_view result);

// An HRESULT as Windows writes one: "0x80070002".
std::string hresult_text(HRESULT code);

}  // namespace vanto::shell::win32
