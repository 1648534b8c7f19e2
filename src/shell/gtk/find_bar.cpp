/*
 * Builds a search bar for a web view and ties it to the view's find controller. Typing, keys and
 * buttons end in a search, a step or a close on that controller; its answers come back later as
 * signals, which set the count label. The entry's text outlives a close, so that reopening the bar
 * can repeat the search.
 */
#include "shell/gtk/find_bar.h"

#include <string>

namespace vanto::shell::gtk {
namespace {

// More matches than this are shown as "1000+".
constexpr guint kMaxCountedMatches = 1000;
// Shared by the search and the count, so that the number shown follows the same rules as the
// matches stepped through: "readme" also finds "README", and stepping past the last match goes on
// at the first.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    // The text is looked up in GTK's own translations; one that GTK does not have stays in
    // English.
    gtk_widget_set_tooltip_text(button, g_dgettext("gtk40", tooltip));
    // A click leaves the focus in the entry, so typing can go on at once.
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view), finder_(GObjectRef<WebKitFindController>::retain(webkit_web_view_get_find_controller(view))) {
    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // A new widget's reference is floating; sinking it makes it ours, to be dropped in the
    // destructor, whether or not a parent ever takes the bar.
    g_object_ref_sink(bar_);
    gtk_widget_set_name(bar_, "vanto-find-bar");
    gtk_widget_set_margin_start(bar_, 6);
    gtk_widget_set_margin_end(bar_, 6);
    gtk_widget_set_margin_top(bar_, 4);
    gtk_widget_set_margin_bottom(bar_, 4);
    entry_ = gtk_search_entry_new();
    gtk_widget_set_hexpand(entry_, TRUE);
    count_ = gtk_label_new("");
    GtkWidget* previous = icon_button("go-up-symbolic", "Previous");
    GtkWidget* next = icon_button("go-down-symbolic", "Next");
    GtkWidget* close = icon_button("window-close-symbolic", "Close");
    for (GtkWidget* child : {entry_, count_, previous, next, close}) gtk_box_append(GTK_BOX(bar_), child);
    gtk_widget_set_visible(bar_, FALSE);

    // GTK emits "search-changed" a short while after the last keystroke, so fast typing does not
    // start a search for each letter.
    g_signal_connect_swapped(entry_, "search-changed", G_CALLBACK(+[](FindBar* self) { self->search(); }), this);
    g_signal_connect_swapped(entry_, "activate", G_CALLBACK(+[](FindBar* self) { self->step(true); }), this);
    g_signal_connect_swapped(entry_, "next-match", G_CALLBACK(+[](FindBar* self) { self->step(true); }), this);
    g_signal_connect_swapped(entry_, "previous-match", G_CALLBACK(+[](FindBar* self) { self->step(false); }), this);
    g_signal_connect_swapped(entry_, "stop-search", G_CALLBACK(+[](FindBar* self) { self->close(); }), this);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* self) { self->step(true); }), this);
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](FindBar* self) { self->step(false); }), this);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* self) { self->close(); }), this);
    // Shift+Enter: the entry's own "activate" knows no Shift.
    GtkEventController* keys = gtk_event_controller_key_new();
    // The capture phase sees the key before the text field inside the entry can use it up.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                    FindBar* self) -> gboolean {
                         const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter;
                         // Only the Shift bit is tested, so other modifiers held along with it
                         // change nothing; keys that do not match go on to the entry.
                         if (!enter || (state & GDK_SHIFT_MASK) == 0) return FALSE;
                         self->step(false);
                         return TRUE;
                     }),
                     this);
    gtk_widget_add_controller(entry_, keys);

    WebKitFindController* finder = finder_.get();
    g_signal_connect_swapped(finder, "counted-matches",
                             G_CALLBACK(+[](FindBar* self, guint matches) { self->show_count(matches); }), this);
    g_signal_connect_swapped(finder, "found-text",
                             G_CALLBACK(+[](FindBar* self, guint matches) { self->show_count(matches); }), this);
    g_signal_connect_swapped(finder, "failed-to-find-text", G_CALLBACK(+[](FindBar* self) { self->show_count(0); }),
                             this);
}

FindBar::~FindBar() {
    // The finder can outlive the bar, and a late answer would otherwise call into a freed object.
    g_signal_handlers_disconnect_by_data(finder_.get(), this);
    g_object_unref(bar_);
}

void FindBar::open() {
    gtk_widget_set_visible(bar_, TRUE);
    gtk_widget_grab_focus(entry_);
    // Reopened over an earlier search: its text is selected to be typed over.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
    // Closing ended the engine's search, so text left in the entry is searched anew to bring back
    // its matches and count.
    search();
}

void FindBar::close() {
    webkit_find_controller_search_finish(finder_.get());
    gtk_label_set_text(GTK_LABEL(count_), "");
    gtk_widget_set_visible(bar_, FALSE);
    // The hidden entry must not keep the focus, or keys would not reach the page.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
    WebKitFindController* finder = finder_.get();
    const char* text = gtk_editable_get_text(GTK_EDITABLE(entry_));
    // Nothing is asked of the engine for an empty text, so no answer would come to clear the old
    // count; it is cleared here.
    if (text == nullptr || *text == '\0') {
        webkit_find_controller_search_finish(finder);
        gtk_label_set_text(GTK_LABEL(count_), "");
        return;
    }
    webkit_find_controller_search(finder, text, kFindOptions, kMaxCountedMatches);
    webkit_find_controller_count_matches(finder, text, kFindOptions, kMaxCountedMatches);
}

void FindBar::step(bool forward) {
    WebKitFindController* finder = finder_.get();
    // Next and previous need a search to continue. Before the first one this starts it instead,
    // which finds a match without a further step.
    if (webkit_find_controller_get_search_text(finder) == nullptr) {
        search();
        return;
    }
    if (forward) {
        webkit_find_controller_search_next(finder);
    } else {
        webkit_find_controller_search_previous(finder);
    }
}

void FindBar::show_count(guint matches) {
    // A count of exactly 1000 is shown as "1000", while 1001 or more becomes "1000+".
    std::string text = matches > kMaxCountedMatches ? std::to_string(kMaxCountedMatches) + "+"
                                                    : std::to_string(matches);
    gtk_label_set_text(GTK_LABEL(count_), text.c_str());
}

}  // namespace vanto::shell::gtk
