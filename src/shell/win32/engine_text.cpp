/*
 * Converts strings between the engine's UTF-16 and the shell's UTF-8, giving an empty string where
 * a conversion fails.
 */
#include "shell/win32/engine_text.h"

#include <objbase.h>

#include <utility>

#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

std::string take_string(LPWSTR text) {
    if (text == nullptr) return {};
    auto utf8 = to_utf8(text);
    ::CoTaskMemFree(text);
    return utf8 ? std::move(utf8).value() : std::string();
}

std::wstring take_wide(LPWSTR text) {
    // Null gives an empty copy, and CoTaskMemFree ignores null, so no early return is needed.
    std::wstring copy = text != nullptr ? text : L"";
    ::CoTaskMemFree(text);
    return copy;
}

std::wstring wide(std::string_view text) {
    auto converted = to_utf16(text);
    return converted ? std::move(converted).value() : std::wstring();
}

}  // namespace vanto::shell::win32
