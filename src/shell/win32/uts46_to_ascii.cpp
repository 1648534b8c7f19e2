// UTS #46 ToASCII through the system's IdnToAscii (Windows 8 and later map
// with the UTS #46 table, non-transitionally, as the URL Standard wants).

#include <windows.h>

#include <climits>
#include <string>

#include "web/domain_to_ascii.h"

namespace vanto::web {

// Part of the core library, which links no Win32 helper of the window shell:
// the conversion is done here.
Result<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
    if (domain.empty()) return std::string();
    if (domain.size() > INT_MAX / 8) return make_error("domain is too long for IDNA processing");
    const int utf8_length = static_cast<int>(domain.size());
    const int wide_length = ::MultiByteToWideChar(CP_UTF8, 0, domain.data(), utf8_length, nullptr, 0);
    if (wide_length <= 0) return make_error("domain is not UTF-8");
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, domain.data(), utf8_length, wide.data(), wide_length);

    // No IDN_ALLOW_UNASSIGNED: UTS #46 treats unassigned code points as
    // disallowed. STD3 rules only when strict, as UseSTD3ASCIIRules says.
    const DWORD flags = be_strict ? IDN_USE_STD3_ASCII_RULES : 0;
    const int length = ::IdnToAscii(flags, wide.data(), wide_length, nullptr, 0);
    if (length <= 0) return make_error("domain is not a valid IDNA name");
    std::wstring ascii(static_cast<std::size_t>(length), L'\0');
    if (::IdnToAscii(flags, wide.data(), wide_length, ascii.data(), length) != length)
        return make_error("domain is not a valid IDNA name");

    std::string out;
    out.reserve(ascii.size());
    for (wchar_t c : ascii) {
        if (c > 0x7F) return make_error("IDNA processing did not give ASCII");
        out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace vanto::web
