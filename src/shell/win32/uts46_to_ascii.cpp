// UTS #46 ToASCII through the system's IdnToAscii (Windows 8 and later map
// with the UTS #46 table, non-transitionally, as the URL Standard wants).
//
// IdnToAscii also applies rules the URL Standard turns off when not strict:
// DNS lengths (no empty label, none over 63 characters) and the hyphen
// rules. So a lenient conversion goes label by label: empty labels stay
// empty, plain ASCII labels are only lower-cased (all ToASCII does to them),
// and only labels that need IDNA reach the system.

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "web/domain_to_ascii.h"

namespace vanto::web {

namespace {

// Part of the core library, which links no Win32 helper of the window shell:
// the conversion is done here.
Result<std::wstring> utf8_to_utf16(std::string_view text) {
    if (text.empty()) return std::wstring();
    if (text.size() > INT_MAX / 8) return make_error("domain is too long for IDNA processing");
    const int length = static_cast<int>(text.size());
    const int wide_length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (wide_length <= 0) return make_error("domain is not UTF-8");
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
    return wide;
}

Result<void> append_system_to_ascii(std::string& out, std::string_view name, DWORD flags) {
    auto wide = utf8_to_utf16(name);
    if (!wide) return wide.error();
    const int wide_length = static_cast<int>(wide->size());
    const int length = ::IdnToAscii(flags, wide->data(), wide_length, nullptr, 0);
    if (length <= 0) return make_error("domain is not a valid IDNA name");
    std::wstring ascii(static_cast<std::size_t>(length), L'\0');
    if (::IdnToAscii(flags, wide->data(), wide_length, ascii.data(), length) != length)
        return make_error("domain is not a valid IDNA name");
    for (wchar_t c : ascii) {
        if (c > 0x7F) return make_error("IDNA processing did not give ASCII");
        out.push_back(static_cast<char>(c));
    }
    return success();
}

bool is_plain_ascii_label(std::string_view label) {
    for (char c : label) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    // An ACE label ("xn--") is checked by the system, not taken on trust.
    if (label.size() >= 4) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-') return false;
    }
    return true;
}

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
    std::string out;
    out.reserve(domain.size());
    if (be_strict) {
        // No IDN_ALLOW_UNASSIGNED: UTS #46 treats unassigned code points as
        // disallowed. Strict means STD3 rules and DNS lengths, as IdnToAscii does.
        auto converted = append_system_to_ascii(out, domain, IDN_USE_STD3_ASCII_RULES);
        if (!converted) return converted.error();
        return out;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (is_plain_ascii_label(label)) {
            for (char c : label) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            auto converted = append_system_to_ascii(out, label, 0);
            if (!converted) return converted.error();
        }
        if (dot == std::string_view::npos) return out;
        out.push_back('.');
        start = dot + 1;
    }
}

}  // namespace vanto::web
