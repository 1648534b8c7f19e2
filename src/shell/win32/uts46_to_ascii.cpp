// UTS #46 ToASCII on Windows. Windows 10 1903 and later ship ICU as icu.dll
// in System32; its UTS #46 processing is the one the URL Standard describes,
// and it is used whenever it is there. Older systems (and Wine) only have
// IdnToAscii, which maps with the UTS #46 table on Windows 8 and later but
// follows IDNA2003 elsewhere (under Wine "fa\u00DF.de" gives "fass.de").
//
// IdnToAscii also applies rules the URL Standard turns off when not strict:
// DNS lengths (no empty label, none over 63 characters) and the hyphen
// rules. So a lenient conversion goes label by label: empty labels stay
// empty, plain ASCII labels are only lower-cased (all ToASCII does to them),
// and only labels that need IDNA reach the system.

#include "shell/win32/uts46_to_ascii.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/win32/proc_address.h"
#include "web/domain_to_ascii.h"

namespace vanto::shell::win32 {

namespace {

// ICU's C interface, as its documentation declares it (uidna.h, utypes.h);
// the icu.dll of Windows exports these names without a version suffix.
namespace icu {

struct UIDNA;  // opaque
using UErrorCode = int;
constexpr UErrorCode U_ZERO_ERROR = 0;
constexpr UErrorCode U_BUFFER_OVERFLOW_ERROR = 15;
constexpr bool failed(UErrorCode code) { return code > U_ZERO_ERROR; }

struct UIDNAInfo {
    std::int16_t size = sizeof(UIDNAInfo);  // as UIDNA_INFO_INITIALIZER sets it
    std::int8_t is_transitional_different = 0;
    std::int8_t reserved_b3 = 0;
    std::uint32_t errors = 0;
    std::int32_t reserved_i2 = 0;
    std::int32_t reserved_i3 = 0;
};
static_assert(sizeof(UIDNAInfo) == 16);

// Options of uidna_openUTS46.
constexpr std::uint32_t UIDNA_USE_STD3_RULES = 0x2;
constexpr std::uint32_t UIDNA_CHECK_BIDI = 0x4;
constexpr std::uint32_t UIDNA_CHECK_CONTEXTJ = 0x8;
constexpr std::uint32_t UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10;

// Bits of UIDNAInfo.errors.
constexpr std::uint32_t UIDNA_ERROR_EMPTY_LABEL = 0x1;
constexpr std::uint32_t UIDNA_ERROR_LABEL_TOO_LONG = 0x2;
constexpr std::uint32_t UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 0x4;
constexpr std::uint32_t UIDNA_ERROR_LEADING_HYPHEN = 0x8;
constexpr std::uint32_t UIDNA_ERROR_TRAILING_HYPHEN = 0x10;
constexpr std::uint32_t UIDNA_ERROR_HYPHEN_3_4 = 0x20;

using OpenUts46 = UIDNA*(__cdecl*)(std::uint32_t options, UErrorCode* error);
using Close = void(__cdecl*)(UIDNA* idna);
using NameToAsciiUtf8 = std::int32_t(__cdecl*)(const UIDNA* idna, const char* name, std::int32_t length, char* dest,
                                                std::int32_t capacity, UIDNAInfo* info, UErrorCode* error);

}  // namespace icu

// The two UTS #46 objects the URL Standard needs (lenient and strict), opened
// once from System32's icu.dll. ICU's UTS #46 objects are immutable and may
// be shared between threads. The DLL stays loaded for the life of the process.
class SystemIcu {
public:
    SystemIcu() {
        // System32 only: an icu.dll beside the executable is never loaded.
        HMODULE module = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return;
        const auto open = find_export<icu::OpenUts46>(module, "uidna_openUTS46");
        close_ = find_export<icu::Close>(module, "uidna_close");
        name_to_ascii_ = find_export<icu::NameToAsciiUtf8>(module, "uidna_nameToASCII_UTF8");
        if (open == nullptr || close_ == nullptr || name_to_ascii_ == nullptr) return;
        // The URL Standard's domain to ASCII: CheckHyphens off, CheckBidi and
        // CheckJoiners on, non-transitional; STD3 rules only when strict.
        const std::uint32_t options =
            icu::UIDNA_CHECK_BIDI | icu::UIDNA_CHECK_CONTEXTJ | icu::UIDNA_NONTRANSITIONAL_TO_ASCII;
        icu::UErrorCode status = icu::U_ZERO_ERROR;
        lenient_ = open(options, &status);
        if (icu::failed(status)) lenient_ = nullptr;
        status = icu::U_ZERO_ERROR;
        strict_ = open(options | icu::UIDNA_USE_STD3_RULES, &status);
        if (icu::failed(status)) strict_ = nullptr;
    }
    ~SystemIcu() {
        if (lenient_) close_(lenient_);
        if (strict_) close_(strict_);
    }
    SystemIcu(const SystemIcu&) = delete;
    SystemIcu& operator=(const SystemIcu&) = delete;

    bool available() const { return lenient_ != nullptr && strict_ != nullptr; }

    Result<std::string> to_ascii(std::string_view domain, bool be_strict) const {
        if (domain.size() > INT32_MAX / 4) return make_error("domain is too long for IDNA processing");
        const icu::UIDNA* idna = be_strict ? strict_ : lenient_;
        // Punycode can make a label longer than its UTF-8 form; retry once
        // with the size ICU asks for.
        std::string out(domain.size() + 16, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            icu::UErrorCode status = icu::U_ZERO_ERROR;
            icu::UIDNAInfo info;
            const std::int32_t length =
                name_to_ascii_(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
            if (status == icu::U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
                out.assign(static_cast<std::size_t>(length), '\0');
                continue;
            }
            if (icu::failed(status) || length < 0 || static_cast<std::size_t>(length) > out.size())
                return make_error("IDNA processing failed");
            if (relevant_errors(info.errors, be_strict) != 0) return make_error("domain is not a valid IDNA name");
            out.resize(static_cast<std::size_t>(length));
            return out;
        }
        return make_error("IDNA processing failed");
    }

private:
    // ICU reports more than the URL Standard asks for: CheckHyphens is off,
    // and DNS length checks (empty labels included) only apply when strict.
    static std::uint32_t relevant_errors(std::uint32_t errors, bool be_strict) {
        errors &= ~(icu::UIDNA_ERROR_LEADING_HYPHEN | icu::UIDNA_ERROR_TRAILING_HYPHEN | icu::UIDNA_ERROR_HYPHEN_3_4);
        if (!be_strict) {
            errors &= ~(icu::UIDNA_ERROR_EMPTY_LABEL | icu::UIDNA_ERROR_LABEL_TOO_LONG |
                        icu::UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
        }
        return errors;
    }

    icu::Close close_ = nullptr;
    icu::NameToAsciiUtf8 name_to_ascii_ = nullptr;
    icu::UIDNA* lenient_ = nullptr;
    icu::UIDNA* strict_ = nullptr;
};

const SystemIcu& system_icu() {
    static const SystemIcu loaded;
    return loaded;
}

}  // namespace

Uts46Engine uts46_engine() { return system_icu().available() ? Uts46Engine::system_icu : Uts46Engine::idn_to_ascii; }

const char* uts46_engine_name(Uts46Engine engine) {
    return engine == Uts46Engine::system_icu ? "ICU (icu.dll)" : "IdnToAscii";
}

}  // namespace vanto::shell::win32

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

// IdnToAscii holds every label to DNS's 63 bytes, so a name longer than a whole
// DNS name (255) passes only if name preparation maps most of it to nothing. It
// is refused without asking: Wine's IdnToAscii spends minutes on a label of a
// megabyte, and a page must not hold the window with a long host.
constexpr std::size_t kLongestNameAsked = 255;

Result<void> append_system_to_ascii(std::string& out, std::string_view name, DWORD flags) {
    auto wide = utf8_to_utf16(name);
    if (!wide) return wide.error();
    if (wide->size() > kLongestNameAsked) return make_error("domain is longer than a DNS name");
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
    if (const auto& icu = shell::win32::system_icu(); icu.available()) return icu.to_ascii(domain, be_strict);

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

Uts46Library uts46_library() {
    return shell::win32::uts46_engine() == shell::win32::Uts46Engine::system_icu ? Uts46Library::icu
                                                                                  : Uts46Library::windows_idn_to_ascii;
}

}  // namespace vanto::web
