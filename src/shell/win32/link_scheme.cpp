/*
 * Makes Windows open links of a scheme with the running executable, for the current user. The
 * scheme is checked first, then the executable's path and the UTF-16 texts are obtained, so
 * nothing is written until every input is ready. The values are laid out without touching the
 * registry, then written in order. Registering again overwrites them, so a moved executable is
 * picked up by the next registration.
 */
#include "shell/win32/link_scheme.h"

#include "shell/win32/executable_path.h"
#include "shell/win32/os_error.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

std::vector<RegistryTextValue> link_scheme_values(std::wstring_view scheme, std::wstring_view identifier,
                                                  std::wstring_view executable_path) {
    const std::wstring key = L"Software\\Classes\\" + std::wstring(scheme);
    const std::wstring path(executable_path);
    // With the path C:\a b\c.exe the command is "C:\a b\c.exe" "%1": the quotes keep a path with
    // spaces in one piece. Windows takes the key for a URL scheme by the presence of "URL
    // Protocol", so its empty data is intended.
    return {
        {key, L"", L"URL:" + std::wstring(identifier) + L" protocol"},
        {key, L"URL Protocol", L""},
        {key + L"\\DefaultIcon", L"", path + L",0"},
        {key + L"\\shell\\open\\command", L"", L"\"" + path + L"\" \"%1\""},
    };
}

Result<void> write_registry_values(HKEY root, const std::vector<RegistryTextValue>& values) {
    for (const RegistryTextValue& value : values) {
        HKEY raw_key = nullptr;
        LSTATUS status = ::RegCreateKeyExW(root, value.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_SET_VALUE, nullptr, &raw_key, nullptr);
        if (status != ERROR_SUCCESS) return os_error("cannot create the registry key", "RegCreateKeyExW", static_cast<DWORD>(status));
        UniqueKey key(raw_key);
        // REG_SZ data carries its terminating NUL.
        const std::size_t bytes = (value.data.size() + 1) * sizeof(wchar_t);
        // RegSetValueExW takes its size in bytes as a DWORD, so a larger value is refused before
        // the cast below could cut it. Three characters make 8 bytes.
        if (bytes > MAXDWORD) return make_error("registry value too long");
        status = ::RegSetValueExW(key.get(), value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.data.c_str()), static_cast<DWORD>(bytes));
        if (status != ERROR_SUCCESS) return os_error("cannot write the registry value", "RegSetValueExW", static_cast<DWORD>(status));
    }
    return success();
}

namespace {

// A scheme names a registry key: only a URL scheme's own characters may reach
// it, so no backslash can point the values at another key.
bool is_url_scheme(std::string_view scheme) {
    if (scheme.empty()) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Digits and signs may only follow a letter: "a1+b" passes, "1a" does not.
    if (!alpha(scheme.front())) return false;
    for (char c : scheme) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

Result<void> register_link_scheme_for_user(std::string_view scheme, std::string_view identifier) {
    if (!is_url_scheme(scheme)) return make_error("not a URL scheme: " + std::string(scheme));
    auto path = running_executable_path();
    if (!path) return path.error();
    auto wide_scheme = to_utf16(scheme);
    if (!wide_scheme) return wide_scheme.error();
    auto wide_identifier = to_utf16(identifier);
    if (!wide_identifier) return wide_identifier.error();
    // The user's own hive can be written without elevation, and its classes take precedence over
    // the machine-wide ones.
    auto written =
        write_registry_values(HKEY_CURRENT_USER, link_scheme_values(*wide_scheme, *wide_identifier, *path));
    if (!written) return make_error("cannot register the link scheme " + std::string(scheme) + ": " +
                                    written.error().message);
    return success();
}

}  // namespace vanto::shell::win32
