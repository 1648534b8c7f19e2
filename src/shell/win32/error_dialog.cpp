/*
 * Shows a message in a task dialog, or in a plain message box when show_task_dialog returns false.
 */
#include "shell/win32/error_dialog.h"

#include <string>

#include "shell/win32/task_dialog.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

void show_error_dialog(HWND owner, std::string_view message) {
    auto converted = to_utf16(message);
    // A message that cannot be converted to UTF-16 is replaced by a fixed one. `text` must outlive
    // both calls below, since `config` only points into it.
    const std::wstring text = converted ? std::move(converted).value() : std::wstring(L"VANTO could not start.");
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    if (show_task_dialog(config)) return;
    ::MessageBoxW(owner, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace vanto::shell::win32
