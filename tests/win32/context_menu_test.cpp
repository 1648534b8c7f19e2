// The shell on the stand-in engine (web_view_shell.h): the window's own context menu.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// The engine's menu for what was clicked, cut down to the window's items.
TEST_F(WebViewShell, TheContextMenuKeepsOnlyTheItemsTheWindowOffers) {
    using test::stand_in::MenuTarget;
    build();
    engine_.complete_navigation(true);
    const std::wstring open_in_browser(kOpenLinkInBrowserLabel);
    MenuTarget field;
    field.editable = true;
    MenuTarget misspelled = field;
    misspelled.spelling_suggestions = 2;
    // The engine's seven guesses; the menu offers up to five.
    MenuTarget many_guesses = field;
    many_guesses.spelling_suggestions = 7;
    MenuTarget selection;
    selection.kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
    selection.selection = true;
    MenuTarget link;
    link.link = L"https://elsewhere.example/page";
    MenuTarget image;
    image.kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
    image.source = wide(service_ + "/picture.png");
    MenuTarget linked_image = image;
    linked_image.link = L"https://elsewhere.example/page";
    MenuTarget background;
    struct Case {
        const char* what;
        MenuTarget target;
        bool page_handles;
        bool raised;
        std::vector<std::wstring> shown;  // none: no menu
    };
    const Case cases[] = {
        {"a field", field, false, true, {L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"selectAll"}},
        {"a misspelled word",
         misspelled,
         false,
         true,
         {L"spellCheck", L"spellCheck", L"-", L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"selectAll"}},
        {"a misspelled word with seven guesses",
         many_guesses,
         false,
         true,
         {L"spellCheck", L"spellCheck", L"spellCheck", L"spellCheck", L"spellCheck", L"-", L"undo", L"redo", L"-",
          L"cut", L"copy", L"paste", L"selectAll"}},
        {"a selection", selection, false, true, {L"copy"}},
        {"a link", link, false, true, {open_in_browser, L"copyLink"}},
        {"an image", image, false, true, {L"copyImage", L"saveImageAs"}},
        {"a linked image", linked_image, false, true, {open_in_browser, L"copyLink", L"-", L"copyImage", L"saveImageAs"}},
        {"the page's background", background, false, true, {}},
        {"a page with a menu of its own", link, true, false, {}},
    };
    for (const Case& c : cases) {
        const auto outcome = engine_.request_context_menu(c.target, c.page_handles);
        EXPECT_EQ(outcome.raised, c.raised) << c.what;
        EXPECT_EQ(outcome.shown, !c.shown.empty()) << c.what;
        EXPECT_EQ(outcome.names, c.shown) << c.what;
    }
}

// The developer tools' item is in the menu of a Debug build only, and it alone
// is no reason for a menu on the background of a release build.
TEST(ContextMenu, InspectIsOfferedInADebugBuildOnly) {
    using test::stand_in::MenuTarget;
    MenuTarget field;
    field.editable = true;
    const MenuTarget background;
    for (const bool debug : {false, true}) {
        const auto shape = [debug](ICoreWebView2Environment* environment, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return shape_context_menu(environment, args, debug, ContextMenuChoices{});
        };
        // The engine offers Inspect whenever its developer tools are on; the shell decides.
        const auto in_field = test::stand_in::run_context_menu(field, true, shape);
        ASSERT_TRUE(in_field.shown) << debug;
        EXPECT_EQ(in_field.names.back() == L"inspect", debug) << debug;
        const auto on_background = test::stand_in::run_context_menu(background, true, shape);
        EXPECT_EQ(on_background.shown, debug) << debug;
        if (debug) {
            EXPECT_EQ(on_background.names, std::vector<std::wstring>{L"inspect"});
        }
    }
}

// The window's own item hands the link to the new-window rules, which open it
// in the browser; the engine's "Save image as" saves where the user chose in
// the engine's own dialog, as the user's own choice even for an image of
// another site, and never in place of a file that is there.
TEST_F(WebViewShell, MenuChoicesGoThroughTheShellsRules) {
    using test::stand_in::MenuTarget;
    build();
    engine_.complete_navigation(true);
    MenuTarget link;
    link.link = L"https://elsewhere.example/page";
    ASSERT_TRUE(engine_.request_context_menu(link).shown);
    ASSERT_TRUE(engine_.choose_menu_item(std::wstring(kOpenLinkInBrowserLabel)));
    ASSERT_EQ(new_windows_.size(), 1u);
    EXPECT_EQ(new_windows_.back(), "https://elsewhere.example/page");

    const std::wstring picture = L"https://images.elsewhere.example/picture.png";
    // The page alone may not save another site's file.
    EXPECT_TRUE(engine_.start_download(picture, L"C:\\Temp\\picture.png").cancelled);
    MenuTarget image;
    image.kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
    image.source = picture;
    const std::wstring chosen_folder = test::make_temporary_folder();
    const std::wstring chosen = chosen_folder + L"\\holiday.png";
    const auto save_image = [&](std::optional<std::wstring> choice) {
        engine_.record().save_as_choice = std::move(choice);
        EXPECT_TRUE(engine_.request_context_menu(image).shown);
        EXPECT_TRUE(engine_.choose_menu_item(L"saveImageAs"));
        return engine_.menu_download();
    };
    const auto saved = save_image(chosen);
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->cancelled);
    EXPECT_EQ(saved->path, chosen);
    // Chosen again where that file now is: it stays, the new one goes beside it.
    {
        std::ofstream there(test::narrow(chosen), std::ios::binary);
        there << "kept";
    }
    const auto again = save_image(chosen);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->cancelled);
    EXPECT_EQ(again->path, chosen_folder + L"\\holiday (1).png");
    // Cancelled in the dialog: no download.
    EXPECT_FALSE(save_image(std::nullopt).has_value());
    EXPECT_EQ(engine_.record().save_as_dialogs, 3);
}

}  // namespace
}  // namespace vanto::shell::win32
