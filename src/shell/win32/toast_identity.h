#pragma once

// The identity Windows shows the shell's toasts under. A program that is not
// installed as a package has none of its own: Windows shows its toasts only
// for an application user model ID that it knows, so the process takes the
// shell's identifier as its explicit ID, and the ID is registered for the
// current user with the product's name. The installer's Start-menu shortcut
// carries the same ID; without it, the registration alone is enough.

#include <optional>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

// HKEY_CURRENT_USER below this, then the ID, holds the registration.
inline constexpr std::wstring_view kApplicationIdsKey = L"Software\\Classes\\AppUserModelId";

// SetCurrentProcessExplicitAppUserModelID (Windows 7 and later), looked up at run time.
Result<void> set_process_application_id(const std::wstring& application_id);

// The file name of the toasts' picture, beside an installed vanto.exe.
inline constexpr std::wstring_view kToastPictureName = L"vanto.png";

// The picture the toasts show, a whole path: the installed one beside
// `executable` when it is there, else the shell's own copy in `data_folder`
// (written when it is missing or differs, whole or not at all).
Result<std::wstring> toast_picture(const std::wstring& executable, const std::wstring& data_folder);

// The key HKEY_CURRENT_USER\Software\Classes\AppUserModelId\<id> with the
// values DisplayName and, when there is a picture, IconUri, written at every
// start so a moved or renamed program keeps its name and picture.
Result<void> register_application_id(const std::wstring& application_id, const std::wstring& display_name,
                                     const std::optional<std::wstring>& picture = std::nullopt);

}  // namespace vanto::shell::win32
