#include "shell/win32/script_dialogs.h"

#include <cstdint>
#include <vector>

namespace vanto::shell::win32 {

namespace {

constexpr int kPromptText = 100;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18, "dialog templates are packed");

// A dialog template written word by word, as DialogBoxIndirectParam reads it.
class Template {
public:
    void word(WORD value) { words_.push_back(value); }
    void text(const std::wstring& value) {
        for (const wchar_t c : value) words_.push_back(static_cast<WORD>(c));
        words_.push_back(0);
    }
    void align() {
        if (words_.size() % 2 != 0) words_.push_back(0);
    }
    template <typename Record>
    void record(const Record& value) {
        const auto* first = reinterpret_cast<const WORD*>(&value);
        words_.insert(words_.end(), first, first + sizeof value / sizeof(WORD));
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD window_class,
              const std::wstring& title) {
        align();
        record(DLGITEMTEMPLATE{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id});
        word(0xFFFF);
        word(window_class);
        text(title);
        word(0);  // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

struct Prompt {
    const ScriptDialog* dialog;
    std::wstring answer;
};

INT_PTR CALLBACK prompt_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        ::SetWindowLongPtrW(window, DWLP_USER, lparam);
        const auto* prompt = reinterpret_cast<const Prompt*>(lparam);
        ::SetDlgItemTextW(window, kPromptText, prompt->dialog->default_text.c_str());
        ::SendDlgItemMessageW(window, kPromptText, EM_SETSEL, 0, -1);
        ::SetFocus(::GetDlgItem(window, kPromptText));
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            auto* prompt = reinterpret_cast<Prompt*>(::GetWindowLongPtrW(window, DWLP_USER));
            const int length = ::GetWindowTextLengthW(::GetDlgItem(window, kPromptText));
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            text.resize(static_cast<std::size_t>(::GetDlgItemTextW(window, kPromptText, text.data(), length + 1)));
            prompt->answer = std::move(text);
            ::EndDialog(window, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            ::EndDialog(window, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

ScriptDialogAnswer ask_prompt(HWND owner, const ScriptDialog& dialog) {
    Template form;
    form.record(DLGTEMPLATE{DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 4, 0, 0,
                            260, 92});
    form.word(0);  // no menu
    form.word(0);  // the standard dialog class
    form.text(dialog.title);
    form.word(9);
    form.text(L"Segoe UI");
    form.item(SS_LEFT | SS_NOPREFIX, 8, 8, 244, 34, 0xFFFF, kStaticClass, dialog.message);
    form.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 46, 244, 14, kPromptText, kEditClass, L"");
    form.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 70, 50, 14, IDOK, kButtonClass, L"OK");
    form.item(BS_PUSHBUTTON | WS_TABSTOP, 202, 70, 50, 14, IDCANCEL, kButtonClass, L"Cancel");
    Prompt prompt{&dialog, {}};
    const INT_PTR answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.get(), owner,
                                                     &prompt_procedure, reinterpret_cast<LPARAM>(&prompt));
    if (answer != IDOK) return {};
    return ScriptDialogAnswer{true, std::move(prompt.answer)};
}

}  // namespace

ScriptDialogAnswer show_script_dialog(HWND owner, const ScriptDialog& dialog) {
    switch (dialog.kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
        return ask_prompt(owner, dialog);
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
        ::MessageBoxW(owner, dialog.message.c_str(), dialog.title.c_str(), MB_OK | MB_ICONINFORMATION);
        return ScriptDialogAnswer{true, {}};
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
        return ScriptDialogAnswer{::MessageBoxW(owner, L"Leave this page? Changes you made may not be saved.",
                                                dialog.title.c_str(), MB_OKCANCEL | MB_ICONWARNING) == IDOK,
                                  {}};
    default:
        return ScriptDialogAnswer{
            ::MessageBoxW(owner, dialog.message.c_str(), dialog.title.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK,
            {}};
    }
}

}  // namespace vanto::shell::win32
