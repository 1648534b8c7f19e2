/*
 * Builds a modal question with a refusing and an accepting button and reports one choice through a
 * callback. Both buttons, Escape and the window's close request meet in one private method, which
 * empties the stored callback and window before it tells the answer. The destructor takes the
 * window down without calling back.
 */
#include "shell/gtk/prompt_window.h"

#include <string>
#include <utility>

namespace vanto::shell::gtk {
namespace {

GtkWidget* padded_column() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    for (auto setter : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                        gtk_widget_set_margin_end}) {
        setter(box, 18);
    }
    return box;
}

// The leading underscore makes the label's first letter its keyboard mnemonic: "Allow" becomes
// "_Allow", pressed with Alt+A.
GtkWidget* button_for(const std::string& label) { return gtk_button_new_with_mnemonic(("_" + label).c_str()); }

}  // namespace

PromptWindow::PromptWindow(GtkWindow* parent, const Prompt& prompt, std::function<void(bool accepted)> answered)
    : answered_(std::move(answered)) {
    GtkWidget* dialog = gtk_window_new();
    // GTK holds its own reference to a toplevel until it is destroyed; this second one keeps the
    // pointer valid even when the window goes with its parent.
    window_ = GObjectRef<GtkWindow>::retain(GTK_WINDOW(dialog));
    GtkWindow* window = window_.get();
    gtk_window_set_title(window, prompt.text.c_str());
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    if (parent != nullptr) gtk_window_set_transient_for(window, parent);

    GtkWidget* box = padded_column();
    GtkWidget* label = gtk_label_new(prompt.text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // The window can't be resized and takes its size from its content, so without this cap a long
    // question would stretch it instead of wrapping.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* refuse = button_for(prompt.refuse_label);
    GtkWidget* accept = button_for(prompt.accept_label);
    gtk_box_append(GTK_BOX(buttons), refuse);
    gtk_box_append(GTK_BOX(buttons), accept);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(window, box);

    g_signal_connect(refuse, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<PromptWindow*>(self)->answer(false); }),
                     this);
    g_signal_connect(accept, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<PromptWindow*>(self)->answer(true); }),
                     this);
    // Escape runs the window's own close action, which emits the close-request handled below, so
    // it needs no answer path of its own.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                          gtk_named_action_new("window.close")));
    gtk_widget_add_controller(dialog, keys);
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         static_cast<PromptWindow*>(self)->answer(false);
                         // TRUE stops GTK's default handling, as the window is already destroyed;
                         // the object behind self may be gone too, so nothing may touch it here.
                         return TRUE;
                     }),
                     this);
    gtk_window_set_focus(window, refuse);
    gtk_window_present(window);
}

PromptWindow::~PromptWindow() {
    if (!window_) return;
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_window_destroy(window_.get());
}

void PromptWindow::answer(bool accepted) {
    // Once: the window goes before the answer is told, which may end this object.
    auto answered = std::exchange(answered_, nullptr);
    // Held in a local, so nothing after the callback needs this object. A second call finds both
    // members empty and does nothing.
    GObjectRef<GtkWindow> window = std::move(window_);
    if (window) {
        g_signal_handlers_disconnect_by_data(window.get(), this);
        gtk_window_destroy(window.get());
    }
    if (answered) answered(accepted);
}

}  // namespace vanto::shell::gtk
