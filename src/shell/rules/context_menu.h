#pragma once

// What the window's context menu offers for what is under the pointer. The
// window is an application, not a browser: it offers the editing and copying
// a desktop app does, and nothing that would leave the service's page or
// show its inner workings (no back, reload, view source, print, or save page).

#include <array>
#include <cstddef>
#include <span>

namespace vanto::shell {

enum class MenuItem {
    spelling_suggestions,  // up to kMaxSpellingSuggestions of them, for the misspelled word under the pointer
    add_to_dictionary,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    open_link_in_browser,
    copy_link_address,
    copy_image,
    save_image_as,
    inspect,
};

inline constexpr std::size_t kMaxSpellingSuggestions = 5;

// What the pointer was over; several can hold at once (a linked image, a
// selection inside a field).
struct HitTest {
    bool editable = false;
    bool misspelled_word = false;  // only inside an editable field
    bool selection = false;
    bool link = false;
    bool image = false;
};

struct MenuContext {
    HitTest hit;
    bool page_handled = false;  // the page took the contextmenu event for a menu of its own
    bool debug_build = false;
};

// The items in the order shown; none means no menu at all.
class MenuItems {
public:
    void add(MenuItem item);
    bool contains(MenuItem item) const;
    std::span<const MenuItem> items() const { return {items_.data(), count_}; }
    bool empty() const { return count_ == 0; }

private:
    std::array<MenuItem, 16> items_{};
    std::size_t count_ = 0;
};

MenuItems context_menu_items(const MenuContext& context);

// The group an item sits in: items of one group stand together, with a
// separator between groups (suggestions, undo, editing, link, image, inspect).
int menu_group(MenuItem item);

}  // namespace vanto::shell
