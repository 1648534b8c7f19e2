#pragma once

// Strings across the engine's COM calls: those it hands out, which the caller
// frees, and the UTF-16 it takes.

#include <windows.h>

#include <string>
#include <string_view>

namespace vanto::shell::win32 {

// Takes over a string WebView2 allocated with CoTaskMemAlloc; empty for none.
std::string take_string(LPWSTR text);
// The same, kept as UTF-16.
std::wstring take_wide(LPWSTR text);

// Lossless for valid UTF-8 (see utf16.h); empty only past the converters' limit.
std::wstring wide(std::string_view text);

}  // namespace vanto::shell::win32
