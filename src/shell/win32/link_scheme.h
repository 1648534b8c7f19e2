#pragma once

// The per-user registration of a link scheme: the four text values under
// HKEY_CURRENT_USER\Software\Classes\<scheme> that make the OS start this
// executable with the link as its only argument.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "web/result.h"

namespace vanto::shell::win32 {

struct RegistryTextValue {
    std::wstring key;   // below the root key
    std::wstring name;  // empty: the key's default value
    std::wstring data;
};

// The values, in the order they are written.
std::vector<RegistryTextValue> link_scheme_values(std::wstring_view scheme, std::wstring_view identifier,
                                                  std::wstring_view executable_path);

// Creates each key as needed and sets each value as REG_SZ. The first refusal
// stops and is returned; the values before it stay written.
Result<void> write_registry_values(HKEY root, const std::vector<RegistryTextValue>& values);

// Registers `scheme` (UTF-8) for the current user, pointing at the running executable.
Result<void> register_link_scheme_for_user(std::string_view scheme, std::string_view identifier);

}  // namespace vanto::shell::win32
