#include "shell/gtk/keys.h"

#include "shell/gtk/main_window.h"
#include "shell/rules/zoom_level.h"

namespace vanto::shell::gtk {

Key key_from_keyval(guint keyval) {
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
    case GDK_KEY_KP_Insert: return Key::zero;
    case GDK_KEY_F4: return Key::f4;
    case GDK_KEY_F5: return Key::f5;
    case GDK_KEY_F12: return Key::f12;
    default: return Key::other;
    }
}

Modifiers modifiers_from(GdkModifierType state) {
    return Modifiers{(state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0, (state & GDK_ALT_MASK) != 0};
}

void MainWindow::install_desktop_behaviour() {
    GtkWidget* widget = GTK_WIDGET(window_);
    // After the page: the engine passes on the keys the page did not take.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&MainWindow::on_key_pressed), this);
    gtk_widget_add_controller(widget, keys);

    // Ctrl+wheel before the page scrolls with it.
    GtkEventController* wheel = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect(wheel, "scroll", G_CALLBACK(&MainWindow::on_scroll), this);
    gtk_widget_add_controller(widget, wheel);

    // Watches the pointer for an armed move; takes no event from the page.
    GtkEventController* motion = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    g_signal_connect(motion, "motion", G_CALLBACK(&MainWindow::on_pointer_motion), this);
    gtk_widget_add_controller(widget, motion);

    // A touchpad pinch steps the zoom as the keys do, before the engine takes
    // it for a magnification of its own. Only the pinch's own events stop
    // here; every other event goes on to the page untouched.
    GtkEventController* pinch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(pinch, GTK_PHASE_CAPTURE);
    g_signal_connect(pinch, "event", G_CALLBACK(&MainWindow::on_pinch), this);
    gtk_widget_add_controller(widget, pinch);
}

gboolean MainWindow::on_pinch(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (gdk_event_get_event_type(event) != GDK_TOUCHPAD_PINCH || window.closed_) return FALSE;
    WebKitWebView* view = window.view_.get();
    switch (gdk_touchpad_event_get_gesture_phase(event)) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
        window.pinch_start_ = webkit_web_view_get_zoom_level(view);
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: {
        const double level = pinch_zoom(window.pinch_start_, gdk_touchpad_event_get_pinch_scale(event));
        if (level != webkit_web_view_get_zoom_level(view)) webkit_web_view_set_zoom_level(view, level);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

gboolean MainWindow::on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                    gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    const KeyAction action = key_action(key_from_keyval(keyval), modifiers_from(state), KeySystem::linux_desktop,
                                        kDeveloperTools);
    return window.act_on(action) ? TRUE : FALSE;
}

gboolean MainWindow::on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    return window.act_on(wheel_action(dy, modifiers_from(state))) ? TRUE : FALSE;
}

bool MainWindow::act_on(KeyAction action) {
    if (closed_) return false;
    WebKitWebView* view = view_.get();
    switch (action) {
    case KeyAction::none:
        return false;
    case KeyAction::reload:
    case KeyAction::hard_reload:
        reload_page(action == KeyAction::hard_reload);
        return true;
    case KeyAction::zoom_in:
        webkit_web_view_set_zoom_level(view, zoom_in(webkit_web_view_get_zoom_level(view)));
        return true;
    case KeyAction::zoom_out:
        webkit_web_view_set_zoom_level(view, zoom_out(webkit_web_view_get_zoom_level(view)));
        return true;
    case KeyAction::zoom_reset:
        webkit_web_view_set_zoom_level(view, kDefaultZoom);
        return true;
    case KeyAction::find:
        find_bar_->open();
        return true;
    case KeyAction::print:
        print_page();
        return true;
    case KeyAction::close_window:
        gtk_window_close(window_);
        return true;
    case KeyAction::inspect:
        webkit_web_inspector_show(webkit_web_view_get_inspector(view));
        return true;
    case KeyAction::swallow:
        return true;
    }
    return false;
}

}  // namespace vanto::shell::gtk
