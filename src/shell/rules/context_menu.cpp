/*
 * Picks the context menu's items from what lies under the pointer, adding them in display order,
 * and gives each item a group number. The numbers rise in the same order as the items are added,
 * so a change of number marks where a separator belongs.
 */
#include "shell/rules/context_menu.h"

#include <algorithm>

namespace vanto::shell {

void MenuItems::add(MenuItem item) {
    // A repeated item keeps its first position, and one that finds the array full is dropped.
    if (contains(item) || count_ == items_.size()) return;
    items_[count_++] = item;
}

bool MenuItems::contains(MenuItem item) const {
    const auto shown = items();
    return std::find(shown.begin(), shown.end(), item) != shown.end();
}

MenuItems context_menu_items(const MenuContext& context) {
    MenuItems menu;
    if (context.page_handled) return menu;
    const HitTest& hit = context.hit;
    if (hit.editable) {
        // Looked at only inside an editable field; elsewhere the flag has no effect.
        if (hit.misspelled_word) {
            menu.add(MenuItem::spelling_suggestions);
            menu.add(MenuItem::add_to_dictionary);
        }
        for (const MenuItem item : {MenuItem::undo, MenuItem::redo, MenuItem::cut, MenuItem::copy, MenuItem::paste,
                                    MenuItem::select_all}) {
            menu.add(item);
        }
    }
    // In an editable field with a selection, copy is already listed between cut and paste, and
    // this call changes nothing.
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

int menu_group(MenuItem item) {
    switch (item) {
    case MenuItem::spelling_suggestions:
    case MenuItem::add_to_dictionary: return 0;
    case MenuItem::undo:
    case MenuItem::redo: return 1;
    case MenuItem::cut:
    case MenuItem::copy:
    case MenuItem::paste:
    case MenuItem::select_all: return 2;
    case MenuItem::open_link_in_browser:
    case MenuItem::copy_link_address: return 3;
    case MenuItem::copy_image:
    case MenuItem::save_image_as: return 4;
    case MenuItem::inspect: return 5;
    }
    // Reached only by a value outside the enumerators, which sorts after every known group.
    return 6;
}

}  // namespace vanto::shell
