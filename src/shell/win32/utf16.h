#pragma once

// Conversions between the UTF-8 the portable core speaks and the UTF-16 of
// the wide Win32 API. Invalid input never fails: ill-formed UTF-8 and lone
// surrogates become U+FFFD, as the OS converters do since Windows Vista.

#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

// Fails only for text longer than the Win32 converters accept (2^31 - 1 units).
Result<std::wstring> to_utf16(std::string_view utf8);
Result<std::string> to_utf8(std::wstring_view utf16);

}  // namespace vanto::shell::win32
