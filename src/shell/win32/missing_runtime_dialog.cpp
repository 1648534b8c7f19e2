/*
 * Tells the user that the WebView2 Runtime cannot be found and where to get it. A task dialog with
 * a clickable link is tried first; a click comes back through the callback, which opens the page
 * while the dialog stays up. If the dialog function is not found or reports a failure, a message
 * box shows the same text with the address as plain characters.
 */
#include "shell/win32/missing_runtime_dialog.h"

#include <commctrl.h>

#include <string>

#include "shell/win32/proc_address.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/url_opener.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

namespace {

std::wstring dialog_text(bool with_link) {
    const std::wstring page(kRuntimeDownloadPage);
    const std::wstring shown = with_link ? L"<A HREF=\"" + page + L"\">" + page + L"</A>" : page;
    return L"Could not find the WebView2 Runtime.\n\n"
           L"Make sure it is installed or download it from " + shown + L"\n\n"
           L"You may have it installed on another user account, but it is not available for this one.";
}

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED && lparam != 0) {
        // Only the link this dialog carries; its text is ours.
        const std::wstring_view clicked(reinterpret_cast<const wchar_t*>(lparam));
        if (clicked == kRuntimeDownloadPage) {
            // Both results are dropped: if the conversion or the opening fails, the dialog simply
            // stays, with the address still readable.
            if (auto url = to_utf8(clicked)) (void)open_url_with_shell(*url, std::nullopt);
        }
    }
    // For a button press, S_OK is what lets the dialog close; S_FALSE would keep it open.
    return S_OK;
}

}  // namespace

void show_missing_runtime_dialog(HWND owner) {
    // Version 6 of the common controls (the executable's manifest asks for
    // it) has task dialogs; without it, a message box says the same.
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // Held until this function returns, so the code behind the looked-up pointer stays loaded
    // while the dialog is up.
    const UniqueModule controls(::LoadLibraryW(L"comctl32.dll"));
    const auto task_dialog = find_export<TaskDialogIndirectFunction>(controls.get(), "TaskDialogIndirect");
    if (task_dialog != nullptr) {
        // The configuration keeps only a pointer to this text, so it must live until the dialog
        // returns.
        const std::wstring text = dialog_text(true);
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner;
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = L"Error";
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszContent = text.c_str();
        config.pfCallback = &on_dialog_event;
        if (SUCCEEDED(task_dialog(&config, nullptr, nullptr, nullptr))) return;
    }
    ::MessageBoxW(owner, dialog_text(false).c_str(), L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace vanto::shell::win32
