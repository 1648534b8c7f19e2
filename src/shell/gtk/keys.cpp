/*
 * Turns key, wheel and touchpad pinch events on a window into calls on its WindowContent. For keys
 * and the wheel, key_action() and wheel_action() pick the action, and the result of act_on()
 * decides whether the event stops here or travels on. follow_window_keys() connects the handlers
 * with a bare pointer to the content, so forget_window_keys() must run before the content is
 * destroyed and while the window still exists.
 */
#include "shell/gtk/keys.h"

#include "shell/gtk/window_content.h"

namespace vanto::shell::gtk {

Key key_from_keyval(guint keyval) {
    // Lowering first makes Shift and Caps Lock irrelevant for letters: GDK_KEY_R gives Key::r.
    // Keys without a lower case pass unchanged.
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_r: return Key::r;
    case GDK_KEY_f: return Key::f;
    case GDK_KEY_p: return Key::p;
    case GDK_KEY_q: return Key::q;
    case GDK_KEY_i: return Key::i;
    case GDK_KEY_d: return Key::d;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add: return Key::plus;
    case GDK_KEY_equal: return Key::equals;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: return Key::minus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    // The keypad's 0 sends this while Num Lock is off.
    case GDK_KEY_KP_Insert: return Key::zero;
    case GDK_KEY_F4: return Key::f4;
    case GDK_KEY_F5: return Key::f5;
    case GDK_KEY_F12: return Key::f12;
    default: return Key::other;
    }
}

Modifiers modifiers_from(GdkModifierType state) {
    // Other bits, such as Caps Lock, are dropped, so they cannot keep a shortcut from matching.
    return Modifiers{(state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0, (state & GDK_ALT_MASK) != 0};
}

namespace {

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer content) {
    const KeyAction action = key_action(key_from_keyval(keyval), modifiers_from(state), KeySystem::linux_desktop,
                                        kDeveloperTools);
    return static_cast<WindowContent*>(content)->act_on(action) ? TRUE : FALSE;
}

gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer content) {
    // The signal carries only the deltas, so the modifiers come from the event being handled.
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    return static_cast<WindowContent*>(content)->act_on(wheel_action(dy, modifiers_from(state))) ? TRUE : FALSE;
}

gboolean on_pinch(GtkEventControllerLegacy*, GdkEvent* event, gpointer content) {
    if (gdk_event_get_event_type(event) != GDK_TOUCHPAD_PINCH) return FALSE;
    auto& target = *static_cast<WindowContent*>(content);
    switch (gdk_touchpad_event_get_gesture_phase(event)) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN: target.pinch_began(); break;
    // The scale counts from the gesture's start: 1.5 means the fingers are half again as far apart
    // as at BEGIN.
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: target.pinched(gdk_touchpad_event_get_pinch_scale(event)); break;
    default: break;
    }
    // The end and cancel phases stop here too, though they call nothing on the content.
    return TRUE;
}

}  // namespace

void follow_window_keys(GtkWindow* window, WindowContent& content) {
    GtkWidget* widget = GTK_WIDGET(window);
    // After the page: the engine passes on the keys the page did not take.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&on_key_pressed), &content);
    // The window takes over the controller's reference, so nothing is unreferenced here.
    gtk_widget_add_controller(widget, keys);

    // Ctrl+wheel before the page scrolls with it.
    GtkEventController* wheel = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect(wheel, "scroll", G_CALLBACK(&on_scroll), &content);
    gtk_widget_add_controller(widget, wheel);

    // A touchpad pinch steps the zoom as the keys do, before the engine takes
    // it for a magnification of its own. Only the pinch's own events stop
    // here; every other event goes on to the page untouched.
    GtkEventController* pinch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(pinch, GTK_PHASE_CAPTURE);
    g_signal_connect(pinch, "event", G_CALLBACK(&on_pinch), &content);
    gtk_widget_add_controller(widget, pinch);
}

void forget_window_keys(GtkWindow* window, WindowContent& content) {
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        // Matches on the data pointer, so the controllers need not be remembered, and handlers
        // with other data stay connected. The controllers themselves remain on the window.
        g_signal_handlers_disconnect_by_data(controller, &content);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
}

}  // namespace vanto::shell::gtk
