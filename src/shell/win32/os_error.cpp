/*
 * Turns Win32 error codes into readable error values. Both builders end in make_error:
 * last_os_error takes the thread's code and passes it to os_error, which adds the system's own
 * text when there is any.
 */
#include "shell/win32/os_error.h"

#include <cstdio>

#include <string>

#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

namespace {

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the cast
    // pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed for
    // them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    UniqueLocalMemory owned(buffer);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring_view text(buffer, length);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", so the code can follow on the same line.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.remove_suffix(1);
    auto utf8 = to_utf8(text);
    return utf8 ? std::move(utf8).value() : std::string();
}

}  // namespace

Error os_error(std::string_view what, std::string_view call, DWORD code) {
    std::string message(what);
    message += " (";
    message += call;
    message += ")";
    const std::string description = system_message(code);
    if (!description.empty()) message += ": " + description;
    message += " (os error " + std::to_string(code) + ")";
    return make_error(std::move(message));
}

Error last_os_error(std::string_view what, std::string_view call, std::string_view result) {
    // Read before any string is built, since an allocation may change the thread's last error.
    const DWORD code = ::GetLastError();
    if (code != ERROR_SUCCESS) return os_error(what, call, code);
    std::string message(what);
    message += ": ";
    message += call;
    message += " returned ";
    message += result;
    message += " and set no error";
    return make_error(std::move(message));
}

std::string hresult_text(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace vanto::shell::win32
