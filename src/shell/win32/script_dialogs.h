#pragma once

// A page's alert, confirm, prompt or "leave this page?" question, asked with
// the system's own dialogs when the shell lets it open.

#include <windows.h>

#include <WebView2.h>

#include <string>

namespace vanto::shell::win32 {

struct ScriptDialog {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    std::wstring title;  // the product's name
    std::wstring message;
    std::wstring default_text;  // a prompt's
};

// The user's answer: OK (with a prompt's text) or not.
struct ScriptDialogAnswer {
    bool accepted = false;
    std::wstring text;
};

// Modal to `owner`; returns once the user has answered.
ScriptDialogAnswer show_script_dialog(HWND owner, const ScriptDialog& dialog);

}  // namespace vanto::shell::win32
