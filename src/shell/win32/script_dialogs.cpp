/*
 * Shows a page's script dialogs as native ones. `on_script_dialog` takes the engine's event,
 * strips the activation mark, asks the session for a verdict and, if the dialog may show, defers
 * the event and queues the display on the window. The queued step calls the configured dialog
 * function, passes an acceptance and any prompt text back, and completes the deferral.
 * `show_script_dialog` uses message boxes except for a prompt, whose text field needs a dialog
 * template built in memory.
 */
#include "shell/win32/script_dialogs.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

#include <cstdint>
#include <vector>

namespace vanto::shell::win32 {

namespace {

// The text field's control id; it must differ from IDOK and IDCANCEL, which the buttons use.
constexpr int kPromptText = 100;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// `record` copies these structures as they lie in memory, 9 words each. Padding to 20 bytes would
// shift everything after them.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18, "dialog templates are packed");

// A dialog template written word by word, as DialogBoxIndirectParam reads it.
class Template {
public:
    void word(WORD value) { words_.push_back(value); }
    void text(const std::wstring& value) {
        for (const wchar_t c : value) words_.push_back(static_cast<WORD>(c));
        words_.push_back(0);
    }
    // Each item must start on a 4-byte boundary, counted here in 2-byte words: after 5 words one
    // zero is added, and the next item starts at byte 12.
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
        // Says that the next word is the number of a system window class and not the start of a
        // class name.
        word(0xFFFF);
        word(window_class);
        text(title);
        word(0);  // no creation data
    }
    // Valid until the next write, which may move the vector's storage.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

// Carries the dialog in and the typed text out of `prompt_procedure`. It lives on the stack of
// `ask_prompt`, which the modal call keeps in place.
struct Prompt {
    const ScriptDialog* dialog;
    std::wstring answer;
};

INT_PTR CALLBACK prompt_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        ::SetWindowLongPtrW(window, DWLP_USER, lparam);
        // The pointer was stored in the dialog just before, so that the later WM_COMMAND, which
        // does not carry it, can find the same object.
        const auto* prompt = reinterpret_cast<const Prompt*>(lparam);
        ::SetDlgItemTextW(window, kPromptText, prompt->dialog->default_text.c_str());
        ::SendDlgItemMessageW(window, kPromptText, EM_SETSEL, 0, -1);
        ::SetFocus(::GetDlgItem(window, kPromptText));
        // FALSE says that the focus has been set here; after TRUE the system would set it itself.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            auto* prompt = reinterpret_cast<Prompt*>(::GetWindowLongPtrW(window, DWLP_USER));
            const int length = ::GetWindowTextLengthW(::GetDlgItem(window, kPromptText));
            // One place more for the closing null: "abc" has length 3, is read into 4 characters,
            // and the returned count of 3 cuts the null off again.
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            text.resize(static_cast<std::size_t>(::GetDlgItemTextW(window, kPromptText, text.data(), length + 1)));
            prompt->answer = std::move(text);
            ::EndDialog(window, IDOK);
            return TRUE;
        }
        // Escape and the title bar's close button arrive as IDCANCEL too. The answer's text stays
        // empty.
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
    // The 4 is the number of items and must match the `item` calls below. Positions and sizes are
    // in dialog units, which scale with the font.
    form.record(DLGTEMPLATE{DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 4, 0, 0,
                            260, 92});
    form.word(0);  // no menu
    form.word(0);  // the standard dialog class
    form.text(dialog.title);
    // The point size and the typeface follow the title because DS_SETFONT is set; without that
    // style they must be left out.
    form.word(9);
    form.text(L"Segoe UI");
    // SS_NOPREFIX shows an ampersand in the page's message as it is, where it would otherwise
    // underline the next letter.
    form.item(SS_LEFT | SS_NOPREFIX, 8, 8, 244, 34, 0xFFFF, kStaticClass, dialog.message);
    form.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 46, 244, 14, kPromptText, kEditClass, L"");
    form.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 70, 50, 14, IDOK, kButtonClass, L"OK");
    form.item(BS_PUSHBUTTON | WS_TABSTOP, 202, 70, 50, 14, IDCANCEL, kButtonClass, L"Cancel");
    Prompt prompt{&dialog, {}};
    const INT_PTR answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.get(), owner,
                                                     &prompt_procedure, reinterpret_cast<LPARAM>(&prompt));
    // A dialog that could not be created returns 0 or -1, and so is treated like a cancelled one.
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
    // The text is the shell's own; the page's message is not shown for this kind.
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

namespace {

DialogKind dialog_kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM: return DialogKind::confirm;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT: return DialogKind::prompt;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD: return DialogKind::before_unload;
    default: return DialogKind::alert;
    }
}

// The serialised origin of the document that asks; "null" for one the shell
// cannot read, nothing when the engine does not say.
std::string origin_of(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    LPWSTR text = nullptr;
    if (FAILED(args->get_Uri(&text))) return std::string();
    const std::string uri = take_string(text);
    if (uri.empty()) return uri;
    const auto url = web::parse_url(uri);
    return url ? url->origin() : std::string("null");
}

}  // namespace

HRESULT WebView::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    if (FAILED(args->get_Kind(&kind)) || !session_) return S_OK;
    ScriptDialog dialog;
    dialog.kind = kind;
    LPWSTR text = nullptr;
    std::string message = SUCCEEDED(args->get_Message(&text)) ? take_string(text) : std::string();
    text = nullptr;
    if (SUCCEEDED(args->get_DefaultText(&text))) dialog.default_text = wide(take_string(text));
    // The frame script's mark: the page opened this dialog for the user's own
    // press. It is taken off whatever page the dialog came from; the session
    // believes it of the service only.
    const std::string& mark = setup_.activation_mark;
    // Every string ends with the empty one, so without the first test an empty mark would make
    // each dialog count as marked.
    const bool marked = !mark.empty() && message.size() >= mark.size() && message.ends_with(mark);
    // A message "Delete?" with a 33-character mark is 40 long and is cut back to 7.
    if (marked) message.resize(message.size() - mark.size());
    dialog.message = wide(message);
    // A refused one is answered as dismissed, which is the event's answer when Accept is not called.
    const DialogRequest request{dialog_kind(kind), origin_of(args), marked};
    if (session_->dialog_requested(request) == DialogVerdict::dismiss) return S_OK;
    dialog.title = wide(session_->dialog_title(request));
    // The dialog waits for the user; the engine's event may not, so it is
    // deferred and the dialog shown from the window's own queue.
    ComPtr<ICoreWebView2Deferral> deferral;
    auto window = window_.lock();
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral || !window) return S_OK;
    // The queued function runs after this handler has returned, so it needs its own reference to
    // the arguments.
    auto held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::retain(args);
    // Copied out so that the queued function does not use `this`, which may be gone when it runs.
    auto show = setup_.system.show_dialog;
    const auto queued = window->queue([held, deferral, show, dialog = std::move(dialog)](HWND owner) {
        const ScriptDialogAnswer answer = show ? show(owner, dialog) : ScriptDialogAnswer{};
        if (answer.accepted) {
            if (dialog.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) (void)held->put_ResultText(answer.text.c_str());
            (void)held->Accept();
        }
        (void)deferral->Complete();
    });
    // A function that was not queued will not run, so the event is completed here; otherwise the
    // page's script would go on waiting.
    if (!queued) (void)deferral->Complete();
    return S_OK;
}

}  // namespace vanto::shell::win32
