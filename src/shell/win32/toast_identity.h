#pragma once

// The identity Windows shows the shell's toasts under. A program that is not
// installed as a package has none of its own: Windows shows its toasts only
// for an application user model ID that it knows, so the process takes the
// shell's identifier as its explicit ID, and the ID is registered for the
// current user with the product's name. The installer's Start-menu shortcut
// carries the same ID; without it, the registration alone is enough.

#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

// HKEY_CURRENT_USER below this, then the ID, holds the registration.
inline constexpr std::wstring_view kApplicationIdsKey = L"Software\\Classes\\AppUserModelId";

// SetCurrentProcessExplicitAppUserModelID (Windows 7 and later), looked up at run time.
Result<void> set_process_application_id(const std::wstring& application_id);

// The key HKEY_CURRENT_USER\Software\Classes\AppUserModelId\<id> with the
// value DisplayName, written at every start so a moved or renamed program
// keeps its name.
Result<void> register_application_id(const std::wstring& application_id, const std::wstring& display_name);

}  // namespace vanto::shell::win32
