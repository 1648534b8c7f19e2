#include "shell/win32/executable_path.h"

#include <windows.h>

#include "shell/win32/os_error.h"

namespace vanto::shell::win32 {

std::wstring without_long_path_prefix(std::wstring_view path) {
    constexpr std::wstring_view unc_prefix = LR"(\\?\UNC\)";
    constexpr std::wstring_view prefix = LR"(\\?\)";
    if (path.starts_with(unc_prefix)) return LR"(\\)" + std::wstring(path.substr(unc_prefix.size()));
    if (path.starts_with(prefix)) return std::wstring(path.substr(prefix.size()));
    return std::wstring(path);
}

Result<std::wstring> running_executable_path() {
    // NTFS paths reach 32,767 characters; past that the OS cannot name us.
    constexpr DWORD longest_path = 32768;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(buffer.size());
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), capacity);
        if (length == 0) return last_os_error("cannot read the executable's path", "GetModuleFileNameW", "0");
        // A truncated path fills the buffer exactly (and sets
        // ERROR_INSUFFICIENT_BUFFER on Windows Vista and later).
        if (length < capacity && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(length);
            return without_long_path_prefix(buffer);
        }
        if (capacity >= longest_path) return make_error("the executable's path is longer than any Windows path");
        buffer.resize(std::min<DWORD>(capacity * 2, longest_path));
    }
}

}  // namespace vanto::shell::win32
