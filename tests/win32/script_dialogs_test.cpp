// The shell on the stand-in engine (web_view_shell.h): a page's dialogs and the dialog gate.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// Page dialogs come to the shell: one after another as the user asks, but a
// quick run is cut short and answered as dismissed; "leave this page?" is
// never held back.
TEST_F(WebViewShell, PageDialogsOpenOnTheWindowUntilAQuickRunIsCutShort) {
    build();
    EXPECT_FALSE(engine_.record().default_script_dialogs);
    struct Case {
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
        std::chrono::milliseconds after;
        ScriptDialogAnswer user;
        bool shown;
        bool accepted;
        std::wstring result;
    };
    using std::chrono::seconds;
    const Case cases[] = {
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, seconds(60), {true, L""}, true, true, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, seconds(1), {true, L"typed"}, true, true, L"typed"},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, seconds(1), {true, L""}, false, false, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, seconds(1), {true, L"typed"}, false, false, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, seconds(1), {true, L""}, true, true, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, seconds(1), {true, L""}, false, false, L""},
        // A quiet while, and the page may ask again; the user may say no.
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, seconds(11), {false, L""}, true, false, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, seconds(1), {false, L"typed"}, true, false, L""},
    };
    int index = 0;
    for (const Case& c : cases) {
        now_ += c.after;
        dialog_answer_ = c.user;
        const std::size_t shown_before = dialogs_.size();
        const auto outcome = engine_.open_dialog(c.kind, L"message " + std::to_wstring(index), L"default");
        EXPECT_TRUE(outcome.raised) << index;
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(dialogs_.size(), shown_before + (c.shown ? 1 : 0)) << index;
        EXPECT_EQ(outcome.accepted, c.accepted) << index;
        EXPECT_EQ(outcome.result_text, c.result) << index;
        if (c.shown) {
            EXPECT_EQ(dialogs_.back().kind, c.kind);
            EXPECT_EQ(dialogs_.back().message, L"message " + std::to_wstring(index));
            EXPECT_EQ(dialogs_.back().default_text, L"default");
            EXPECT_EQ(dialogs_.back().title, L"VANTO");
        }
        ++index;
    }
    for (const HWND owner : dialog_owners_) EXPECT_EQ(owner, handle());
    for (const DWORD thread : dialog_threads_) EXPECT_EQ(thread, ui_thread_);
}

// A dialog the service's page opens for the user's own press comes with the window's secret mark at the end of its
// text (the frame script puts it there): it opens whatever run the page is in, and the user never sees the mark. The
// mark on a dialog of another origin's frame counts for nothing.
TEST_F(WebViewShell, ADialogForTheUsersPressOpensWhateverTheRunAndItsMarkIsTakenOff) {
    auto props = properties();
    props.frame_script = "window.frameScript = '__VANTO_ACTIVATION_MARK__';";
    auto built = platform_->build_window(std::move(props));
    ASSERT_TRUE(built.ok()) << built.error().message;
    window_ = *built;
    const auto& scripts = engine_.record().document_scripts;
    ASSERT_FALSE(scripts.empty());
    const std::wstring prefix = L"window.frameScript = '";
    ASSERT_EQ(scripts[0].rfind(prefix, 0), 0u);
    const std::wstring mark = scripts[0].substr(prefix.size(), scripts[0].size() - prefix.size() - 2);
    // A random secret of 16 bytes, written out, that fits in the script's string literal.
    ASSERT_EQ(mark.size(), 33u) << test::narrow(mark);
    EXPECT_EQ(mark.find_first_not_of(L"#0123456789abcdef"), std::wstring::npos) << test::narrow(mark);

    const std::wstring page = wide(service_) + L"/app";
    const std::wstring frame = L"https://ads.example/frame";
    struct Case {
        std::wstring message;
        std::wstring uri;
        bool shown;
    };
    // ScriptDialogOpening names the document that asks
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs#get_uri):
    // another origin's dialog says who it is, not the product.
    now_ += std::chrono::seconds(60);
    (void)engine_.open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, L"Your password?", L"", frame);
    ASSERT_FALSE(dialogs_.empty());
    EXPECT_EQ(dialogs_.back().title, L"https://ads.example, inside VANTO");
    now_ += std::chrono::seconds(60);
    (void)engine_.open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, L"Saved", L"", page);
    EXPECT_EQ(dialogs_.back().title, L"VANTO");
    now_ += std::chrono::seconds(60);
    const Case cases[] = {
        // The page's own run: two dialogs, then refused.
        {L"one", page, true},
        {L"two", page, true},
        {L"three", page, false},
        // The user's presses: each dialog opens, however many.
        {L"Delete this item?" + mark, page, true},
        {L"Delete that item?" + mark, page, true},
        {L"And this one?" + mark, page, true},
        // A frame of another origin that got hold of a mark gets nothing for it, and nobody sees it.
        {L"from the frame" + mark, frame, false},
        // Nor does the page by repeating its own message.
        {L"four", page, false},
    };
    for (const Case& c : cases) {
        now_ += std::chrono::milliseconds(500);
        const std::size_t shown_before = dialogs_.size();
        const auto outcome = engine_.open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, c.message, L"", c.uri);
        EXPECT_TRUE(outcome.answered) << test::narrow(c.message);
        EXPECT_EQ(dialogs_.size(), shown_before + (c.shown ? 1 : 0)) << test::narrow(c.message);
        if (c.shown) {
            EXPECT_EQ(dialogs_.back().message.find(L'#'), std::wstring::npos) << test::narrow(dialogs_.back().message);
        }
    }
}

}  // namespace
}  // namespace vanto::shell::win32
