#pragma once

// Domain to ASCII (WHATWG URL Standard): IDNA processing of a host name. The
// Unicode work, UTS #46 ToASCII, is a platform seam (ICU on Linux, the
// system's IDN functions on Windows); the checks the URL Standard adds on top
// of it are the same everywhere.

#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::web {

// `domain` is UTF-8. Appends the ASCII domain to `out` on success and leaves
// `out` as it was on failure. The URL parser always passes be_strict = false.
Result<void> append_domain_to_ascii(std::string& out, std::string_view domain, bool be_strict);
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true, CheckJoiners=true,
// UseSTD3ASCIIRules=be_strict, Transitional_Processing=false and
// VerifyDnsLength=be_strict. Implemented once per platform.
Result<std::string> uts46_to_ascii(std::string_view domain, bool be_strict);

// Which library answers uts46_to_ascii in this process. The IDNA conformance
// data follows ICU; another library's known differences are the callers' to
// name, never to hide.
enum class Uts46Library { icu, windows_idn_to_ascii };
Uts46Library uts46_library();

}  // namespace vanto::web
