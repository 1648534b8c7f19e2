/*
 * Asks through a task dialog first and, if that yields no answer, through a plain message box.
 * Both paths reload only on an explicit Reload or Yes; any other result means waiting, because a
 * reload cannot be undone.
 */
#include "shell/win32/unresponsive_dialog.h"

#include "shell/win32/task_dialog.h"

namespace vanto::shell::win32 {

namespace {

// The button ids keep clear of the system's own, such as IDCANCEL (2).
constexpr int kWaitButton = 100;
constexpr int kReloadButton = 101;
constexpr const wchar_t* kInstruction = L"The page is not responding.";
constexpr const wchar_t* kContent = L"You can wait for it to respond, or reload it. Reloading loses what the page has "
                                    L"not saved.";

}  // namespace

UnresponsiveChoice ask_about_unresponsive_page(HWND owner, const std::wstring& title) {
    const TASKDIALOG_BUTTON buttons[] = {{kWaitButton, L"Wait"}, {kReloadButton, L"Reload"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = kInstruction;
    config.pszContent = kContent;
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kWaitButton;
    if (const auto pressed = show_task_dialog(config)) {
        // Escape gives IDCANCEL, which is not 101, so it waits.
        return *pressed == kReloadButton ? UnresponsiveChoice::reload : UnresponsiveChoice::wait;
    }
    const std::wstring text = std::wstring(kInstruction) + L"\n\nReload it now? Reloading loses what the page has "
                                                           L"not saved.";
    // The second button, No, is the default, so a stray Enter does not reload. A failed call
    // returns 0 and also waits.
    const int answer = ::MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    return answer == IDYES ? UnresponsiveChoice::reload : UnresponsiveChoice::wait;
}

}  // namespace vanto::shell::win32
