/*
 * Chooses the context menu's items from what was clicked, group by group, with MenuItems dropping
 * repeats so the groups can overlap.
 */
#include "shell/context_menu.h"

#include <algorithm>

namespace vanto::shell {

void MenuItems::add(MenuItem item) {
    // A repeated item keeps its first position, and an item that finds the array full is dropped
    // without notice.
    if (contains(item) || count_ == items_.size()) return;
    items_[count_++] = item;
}

bool MenuItems::contains(MenuItem item) const {
    const auto shown = items();
    return std::find(shown.begin(), shown.end(), item) != shown.end();
}

MenuItems context_menu_items(const MenuContext& context) {
    MenuItems menu;
    // An empty menu is the answer when the page dealt with the click itself.
    if (context.page_handled) return menu;
    const HitTest& hit = context.hit;
    if (hit.editable) {
        if (hit.misspelled_word) {
            menu.add(MenuItem::spelling_suggestions);
            menu.add(MenuItem::add_to_dictionary);
        }
        for (const MenuItem item : {MenuItem::undo, MenuItem::redo, MenuItem::cut, MenuItem::copy, MenuItem::paste,
                                    MenuItem::select_all}) {
            menu.add(item);
        }
    }
    // In an editable field copy is already present, so this adds it only for a selection
    // elsewhere.
    if (hit.selection) menu.add(MenuItem::copy);
    if (hit.link) {
        menu.add(MenuItem::open_link_in_browser);
        menu.add(MenuItem::copy_link_address);
    }
    if (hit.image) {
        menu.add(MenuItem::copy_image);
        menu.add(MenuItem::save_image_as);
    }
    if (context.debug_build) menu.add(MenuItem::inspect);
    return menu;
}

}  // namespace vanto::shell
