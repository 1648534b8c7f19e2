#include "shell/rules/context_menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace vanto::shell {
namespace {

using enum MenuItem;

std::vector<MenuItem> items_for(HitTest hit, bool page_handled = false, bool debug_build = false) {
    const MenuItems menu = context_menu_items(MenuContext{hit, page_handled, debug_build});
    return {menu.items().begin(), menu.items().end()};
}

TEST(ContextMenu, ItemsFollowWhatIsUnderThePointer) {
    const std::vector<MenuItem> editing{undo, redo, cut, copy, paste, select_all};
    struct Case {
        HitTest hit;
        std::vector<MenuItem> release;
    };
    const Case cases[] = {
        {{}, {}},
        {{.editable = true}, editing},
        {{.editable = true, .misspelled_word = true},
         {spelling_suggestions, add_to_dictionary, undo, redo, cut, copy, paste, select_all}},
        // A misspelling outside a field is no one's to correct.
        {{.misspelled_word = true}, {}},
        {{.editable = true, .selection = true}, editing},
        {{.selection = true}, {copy}},
        {{.link = true}, {open_link_in_browser, copy_link_address}},
        {{.selection = true, .link = true}, {copy, open_link_in_browser, copy_link_address}},
        {{.image = true}, {copy_image, save_image_as}},
        {{.link = true, .image = true}, {open_link_in_browser, copy_link_address, copy_image, save_image_as}},
    };
    for (const Case& c : cases) {
        const auto release = items_for(c.hit);
        EXPECT_EQ(release, c.release);
        // A Debug build adds the inspector at the end, even on the page's background.
        auto debug = c.release;
        debug.push_back(inspect);
        EXPECT_EQ(items_for(c.hit, false, true), debug);
        // A page with a menu of its own gets none from the shell.
        EXPECT_TRUE(items_for(c.hit, true, false).empty());
        EXPECT_TRUE(items_for(c.hit, true, true).empty());
    }
}

}  // namespace
}  // namespace vanto::shell
