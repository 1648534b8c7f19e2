/*
 * Rebuilds the engine's context menu in place. shape_context_menu first takes out the engine items
 * it can map to a MenuItem, then empties the menu, asks the shared rules which kinds fit the hit,
 * and refills it in the rules' order. Each kind uses the engine's items where there are some, and
 * otherwise an item built here for undo, redo or opening a link. What a chosen item needs later is
 * kept in a heap object owned by its signal connection, because the choice comes after this
 * function has returned.
 */
#include "shell/gtk/context_menu.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/rules/context_menu.h"
#include "shell/gtk/keys.h"

namespace vanto::shell::gtk {
namespace {

// The toolkit's translations, where the engine has no item of its own.
const char* toolkit_text(const char* text) { return g_dgettext("gtk40", text); }

// Engine actions without a counterpart give nullopt, and the caller drops their items. That
// includes the engine's separators, since separators are placed anew.
std::optional<MenuItem> item_for_engine_action(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS: return MenuItem::spelling_suggestions;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return MenuItem::add_to_dictionary;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return MenuItem::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return MenuItem::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return MenuItem::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return MenuItem::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return MenuItem::copy_link_address;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return MenuItem::copy_image;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return MenuItem::save_image_as;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return MenuItem::inspect;
    default: return std::nullopt;
    }
}

// Wider than the mapping above: "no guesses found" and "ignore spelling" have no item in the
// window's menu, yet their presence still shows that the word is misspelled.
bool is_spelling_action(WebKitContextMenuAction action) {
    return action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS ||
           action == WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND ||
           action == WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING ||
           action == WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING;
}

// An editing command the engine's menu has no item for, run on the web view when chosen.
struct EditingCommand {
    // Weak, so that an open menu does not keep a closed view alive. GLib tracks a weak reference
    // by its address, so this struct must not be moved or copied once it is initialised.
    GWeakRef view;
    const char* command;
};

// Builds an item around a new action whose handler runs the command. `enabled` is read once, when
// the menu is made. `command` is kept as a bare pointer, so it must outlive the menu, as the
// string literals passed here do.
WebKitContextMenuItem* editing_item(WebKitWebView* view, const char* name, const char* label, bool enabled,
                                    const char* command) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_simple_action_set_enabled(action, enabled);
    auto* editing = new EditingCommand{{}, command};
    g_weak_ref_init(&editing->view, view);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer command_data) {
            auto* chosen = static_cast<EditingCommand*>(command_data);
            // g_weak_ref_get gives a strong reference, or null once the view is gone; the
            // reference is held across the command and released after it.
            if (auto* target = static_cast<WebKitWebView*>(g_weak_ref_get(&chosen->view))) {
                webkit_web_view_execute_editing_command(target, chosen->command);
                g_object_unref(target);
            }
        }),
        editing,
        [](gpointer command_data, GClosure*) {
            auto* chosen = static_cast<EditingCommand*>(command_data);
            // Cleared before the delete, or GLib would later write to freed memory when the view
            // goes.
            g_weak_ref_clear(&chosen->view);
            delete chosen;
        },
        GConnectFlags(0));
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr);
    // The item holds its own reference to the action, so the one from g_simple_action_new is given
    // up here.
    g_object_unref(action);
    return item;
}

// Owned by the "activate" connection of the link item and deleted by forget_link when that
// connection's closure goes, whether or not the item was chosen.
struct LinkChoice {
    OpenInBrowser open;
    std::string link;
};

void open_link(GSimpleAction*, GVariant*, gpointer choice) {
    const auto& chosen = *static_cast<LinkChoice*>(choice);
    // Calling an empty std::function throws, so without an opener the choice does nothing.
    if (chosen.open) chosen.open(chosen.link);
}

void forget_link(gpointer choice, GClosure*) { delete static_cast<LinkChoice*>(choice); }

struct SaveChoice {
    SaveChosen chosen;
    std::string image;
};

// The engine's own item starts the download; the user's choice of it is told
// first, since the download carries no sign of who asked for it.
void watch_save_item(WebKitContextMenuItem* item, WebKitHitTestResult* hit, const SaveChosen& save_chosen) {
    GAction* action = webkit_context_menu_item_get_gaction(item);
    const char* image = webkit_hit_test_result_get_image_uri(hit);
    // An empty callback is ruled out here, which is why the handler below calls it unchecked.
    if (action == nullptr || image == nullptr || !save_chosen) return;
    g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer choice) {
                              const auto& save = *static_cast<SaveChoice*>(choice);
                              save.chosen(save.image);
                          }),
                          new SaveChoice{save_chosen, image},
                          [](gpointer choice, GClosure*) { delete static_cast<SaveChoice*>(choice); },
                          GConnectFlags(0));
}

}  // namespace

bool shape_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                        OpenInBrowser open_in_browser, SaveChosen save_chosen) {
    // The engine's items, each kept with a reference of our own while the menu is emptied.
    std::vector<std::pair<MenuItem, WebKitContextMenuItem*>> engine_items;
    // Gathered over the whole walk, before any item is dropped, because the rules need it to
    // decide on the spelling entries.
    bool misspelled = false;
    std::size_t suggestions = 0;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        misspelled = misspelled || is_spelling_action(action);
        const auto mapped = item_for_engine_action(action);
        if (!mapped) continue;
        // The count goes up only for spelling guesses, since the left side of && is tested first.
        // With a limit of 3, say, guesses 1 to 3 are kept in the engine's order and the fourth is
        // skipped.
        if (*mapped == MenuItem::spelling_suggestions && ++suggestions > kMaxSpellingSuggestions) continue;
        engine_items.emplace_back(*mapped, WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
    }
    // Must come after the walk, which runs over the menu's own list.
    webkit_context_menu_remove_all(menu);

    HitTest what;
    what.editable = webkit_hit_test_result_context_is_editable(hit);
    // Spelling entries make sense only where the word can be replaced, so a misspelling in
    // read-only text does not count.
    what.misspelled_word = what.editable && misspelled;
    what.selection = webkit_hit_test_result_context_is_selection(hit);
    what.link = webkit_hit_test_result_context_is_link(hit);
    what.image = webkit_hit_test_result_context_is_image(hit);
    // The page's own contextmenu handler, when it took the event, kept the engine from asking at all.
    const MenuItems allowed = context_menu_items(MenuContext{what, false, kDeveloperTools});

    // The group of the last item appended, empty until there is one. A separator is added only
    // together with an item of another group, so none can lead, trail or double: groups 1, 1, 2
    // give item, item, separator, item.
    std::optional<int> last_group;
    auto append = [&](MenuItem kind, WebKitContextMenuItem* item) {
        if (last_group && *last_group != menu_group(kind)) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        }
        last_group = menu_group(kind);
        webkit_context_menu_append(menu, item);
    };
    // May be null, in which case undo and redo are shown disabled.
    WebKitEditorState* editor = webkit_web_view_get_editor_state(view);
    for (const MenuItem kind : allowed.items()) {
        bool from_engine = false;
        // No early exit on a match: one kind can have several engine items, as the spelling
        // suggestions do, and all of them go in.
        for (auto& [mapped, item] : engine_items) {
            if (mapped != kind || item == nullptr) continue;
            if (kind == MenuItem::save_image_as) watch_save_item(item, hit, save_chosen);
            append(kind, item);
            from_engine = true;
        }
        if (from_engine) continue;
        switch (kind) {
        case MenuItem::undo:
            append(kind, editing_item(view, "undo", toolkit_text("_Undo"),
                                      editor != nullptr && webkit_editor_state_is_undo_available(editor),
                                      WEBKIT_EDITING_COMMAND_UNDO));
            break;
        case MenuItem::redo:
            append(kind, editing_item(view, "redo", toolkit_text("_Redo"),
                                      editor != nullptr && webkit_editor_state_is_redo_available(editor),
                                      WEBKIT_EDITING_COMMAND_REDO));
            break;
        case MenuItem::open_link_in_browser: {
            const char* uri = webkit_hit_test_result_get_link_uri(hit);
            // Without an address nothing is appended and last_group stays as it was, so no stray
            // separator results.
            if (uri == nullptr) break;
            GSimpleAction* action = g_simple_action_new("open-link-in-browser", nullptr);
            // The opener and the address are copied, as both must last until the item is chosen.
            g_signal_connect_data(action, "activate", G_CALLBACK(&open_link), new LinkChoice{open_in_browser, uri},
                                  &forget_link, GConnectFlags(0));
            append(kind, webkit_context_menu_item_new_from_gaction(G_ACTION(action), toolkit_text("_Open Link"),
                                                                   nullptr));
            g_object_unref(action);
            break;
        }
        // A kind the rules allow but the engine did not offer, and for which nothing is built
        // here, is left out.
        default:
            break;
        }
    }
    // Releases the references taken in the walk, for kept and dropped items alike; those put back
    // live on through the menu's own reference.
    for (auto& [mapped, item] : engine_items) g_object_unref(item);
    // Separators count too, but each one is followed by an item, so a count above zero means there
    // is something to choose.
    return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace vanto::shell::gtk
