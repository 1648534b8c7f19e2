/*
 * Each conversion calls the system twice: once without a buffer to learn the length, then again to
 * fill a string of exactly that size. Lengths are passed explicitly, so embedded NULs are kept and
 * no terminator is counted.
 */
#include "shell/win32/utf16.h"

#include <windows.h>

#include <climits>

namespace vanto::shell::win32 {

Result<std::wstring> to_utf16(std::string_view utf8) {
    // The system converter treats a zero length as an error, so empty text is answered here.
    if (utf8.empty()) return std::wstring();
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return make_error("text too long for the Win32 API");
    const int input_length = static_cast<int>(utf8.size());
    // No MB_ERR_INVALID_CHARS: ill-formed sequences are replaced, not refused.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), input_length, nullptr, 0);
    if (length <= 0) return make_error("text could not be converted to UTF-16");
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), input_length, out.data(), length);
    return out;
}

Result<std::string> to_utf8(std::wstring_view utf16) {
    if (utf16.empty()) return std::string();
    // Checked before the cast, which could otherwise turn a large size negative.
    if (utf16.size() > static_cast<std::size_t>(INT_MAX)) return make_error("text too long for the Win32 API");
    const int input_length = static_cast<int>(utf16.size());
    // Counts bytes, not characters: a euro sign is one UTF-16 unit and gives 3.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), input_length, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return make_error("text could not be converted to UTF-8");
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), input_length, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace vanto::shell::win32
