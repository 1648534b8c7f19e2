#pragma once

// The full path of the running executable, as the registry and the shell
// expect to see it.

#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

// GetModuleFileNameW of the process's own module, with a buffer that grows
// until the whole path fits, without a leading "\\?\" long-path prefix.
Result<std::wstring> running_executable_path();

// Removes a leading "\\?\" (and turns "\\?\UNC\server\share" into
// "\\server\share"); other paths are returned unchanged.
std::wstring without_long_path_prefix(std::wstring_view path);

}  // namespace vanto::shell::win32
