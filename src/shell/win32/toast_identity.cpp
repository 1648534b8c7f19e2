/*
 * Sets the process's explicit application user model ID and records a display name for an ID in
 * the current user's registry. The two functions share no state and neither calls the other; the
 * name belongs to this process's toasts only if both are given the same ID.
 */
#include "shell/win32/toast_identity.h"

#include <windows.h>

#include "shell/win32/os_error.h"
#include "shell/win32/proc_address.h"
#include "shell/win32/toast_winrt.h"
#include "shell/win32/unique_handle.h"

namespace vanto::shell::win32 {

Result<void> set_process_application_id(const std::wstring& application_id) {
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    // GetModuleHandleW finds a module that is already loaded and adds no reference, so there is
    // nothing to free.
    const auto set_id =
        find_export<SetId>(::GetModuleHandleW(L"shell32.dll"), "SetCurrentProcessExplicitAppUserModelID");
    if (set_id == nullptr) return make_error("this system has no explicit application user model IDs");
    const HRESULT result = set_id(application_id.c_str());
    if (FAILED(result)) return hresult_error("cannot set the process's application user model ID", result);
    return success();
}

Result<void> register_application_id(const std::wstring& application_id, const std::wstring& display_name) {
    const std::wstring path = std::wstring(kApplicationIdsKey) + L"\\" + application_id;
    HKEY raw_key = nullptr;
    // An existing key is opened rather than refused, so a repeated call just writes the value
    // again.
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, &raw_key, nullptr);
    if (status != ERROR_SUCCESS) return os_error("cannot create the registry key", "RegCreateKeyExW", static_cast<DWORD>(status));
    UniqueKey key(raw_key);
    // REG_EXPAND_SZ, as Microsoft documents the value; the data carries its terminating NUL.
    const DWORD bytes = static_cast<DWORD>((display_name.size() + 1) * sizeof(wchar_t));
    // The size counts bytes, not characters: a name of 5 characters gives (5 + 1) * 2 = 12.
    status = ::RegSetValueExW(key.get(), L"DisplayName", 0, REG_EXPAND_SZ,
                              reinterpret_cast<const BYTE*>(display_name.c_str()), bytes);
    if (status != ERROR_SUCCESS) return os_error("cannot write the registry value", "RegSetValueExW", static_cast<DWORD>(status));
    return success();
}

}  // namespace vanto::shell::win32
