// The shell on the stand-in engine (web_view_shell.h): the window's keys and zoom steps.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// Each key of the window's table, pressed while the page has the focus.
TEST_F(WebViewShell, KeysActAsTheWindowsTableSays) {
    using test::stand_in::KeyPress;
    build();
    engine_.complete_navigation(true);
    auto& record = engine_.record();
    struct Case {
        const char* what;
        KeyPress press;
        bool handled;                // the shell acted itself
        std::wstring engine_action;  // the engine's own feature acted
        double zoom;                 // afterwards
    };
    const Case cases[] = {
        {"Ctrl+R", {'R', true}, false, L"reload", 1.0},
        {"F5", {VK_F5}, false, L"reload", 1.0},
        {"Ctrl+Shift+R", {'R', true, true}, false, L"reload past the cache", 1.0},
        {"Shift+F5", {VK_F5, false, true}, false, L"reload past the cache", 1.0},
        {"Ctrl+F", {'F', true}, false, L"find", 1.0},
        {"Ctrl+plus", {VK_OEM_PLUS, true}, true, L"", 1.1},
        {"Ctrl+keypad plus", {VK_ADD, true}, true, L"", 1.25},
        {"Ctrl+minus", {VK_OEM_MINUS, true}, true, L"", 1.1},
        {"Ctrl+0", {'0', true}, true, L"", 1.0},
        {"Ctrl+P", {'P', true}, true, L"", 1.0},
        // Not the window's: the engine's feature stays off and the page has the key.
        {"F3", {VK_F3}, false, L"", 1.0},
        {"Ctrl+S", {'S', true}, false, L"", 1.0},
        {"Alt+Left", {VK_LEFT, false, false, true}, false, L"", 1.0},
        {"Ctrl+C", {'C', true}, false, L"", 1.0},
    };
    for (const Case& c : cases) {
        const auto outcome = engine_.press_key(c.press);
        EXPECT_TRUE(outcome.raised) << c.what;
        EXPECT_EQ(outcome.handled, c.handled) << c.what;
        EXPECT_EQ(outcome.engine_action, c.engine_action) << c.what;
        EXPECT_EQ(outcome.page_received, !c.handled && c.engine_action.empty()) << c.what;
        EXPECT_EQ(record.zoom, c.zoom) << c.what;
        EXPECT_EQ(record.host_zoom, c.zoom) << c.what;
    }
    // Ctrl+P opened the engine's print dialog for the top-level document, once.
    ASSERT_EQ(record.print_dialogs.size(), 1u);
    EXPECT_EQ(record.print_dialogs[0], COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER);
    // The developer tools' keys do nothing in a release build; the page still has them.
    for (const KeyPress press : {KeyPress{VK_F12}, KeyPress{'I', true, true}}) {
        const auto outcome = engine_.press_key(press);
        EXPECT_EQ(outcome.engine_action.empty(), !kDeveloperTools) << press.key;
        EXPECT_EQ(outcome.page_received, !kDeveloperTools) << press.key;
    }
    // Alt+F4 closes the window as its close button does.
    const auto closing = engine_.press_key(KeyPress{VK_F4, false, false, true});
    EXPECT_TRUE(closing.handled);
    EXPECT_TRUE(test::pump_messages_until([&] { return !::IsWindow(handle()); }));
}

// The zoom comes back from the state file, follows the user in the window's
// steps, holds across navigations and is written back.
TEST_F(WebViewShell, ZoomIsRestoredKeptInStepsAndSaved) {
    build_keeping(StateEntries{{"zoom", "150"}});
    auto& record = engine_.record();
    EXPECT_EQ(record.host_zoom, 1.5);
    EXPECT_EQ(record.zoom, 1.5);
    engine_.complete_navigation(true);
    struct Case {
        double user;
        double kept;
    };
    // Ctrl with the wheel: the engine's own factor, taken to the nearest step.
    for (const Case c : {Case{1.3, 1.25}, Case{4.0, 3.0}, Case{0.3, 0.5}, Case{0.9, 0.9}}) {
        engine_.user_zoom(c.user);
        EXPECT_EQ(record.zoom, c.kept) << c.user;
        // The web view's own level now: the next page has it too.
        EXPECT_TRUE(engine_.begin_navigation(wide(service_ + "/settings")));
        EXPECT_EQ(record.zoom, c.kept) << c.user;
    }
    // Written a moment later, not at once.
    const auto kept_zoom = [this] {
        const auto entries = read_state_file(state_file());
        const auto found = entries.find("zoom");
        return found != entries.end() ? found->second : std::string();
    };
    EXPECT_EQ(kept_zoom(), "150");
    EXPECT_TRUE(test::pump_messages_until([&] { return kept_zoom() == "90"; })) << kept_zoom();
    ::DeleteFileW(state_file().c_str());
}

}  // namespace
}  // namespace vanto::shell::win32
