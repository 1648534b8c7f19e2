#include "shell/gtk/main_window.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vanto::shell::gtk {

Error MainWindow::window_gone(const std::string& label) { return make_error("window " + label + " has been closed"); }
Error MainWindow::window_busy(const std::string& label) {
    return make_error("window " + label + " has too many requests waiting");
}

MainWindow::MainWindow(UiQueue& queue, WindowProperties properties, ClosedCallback on_closed)
    : queue_(queue),
      label_(std::move(properties.label)),
      on_navigation_(std::move(properties.on_navigation)),
      scope_(std::move(properties.navigation_scope)),
      on_new_window_(std::move(properties.on_new_window)),
      on_closed_(std::move(on_closed)) {}

MainWindow::~MainWindow() {
    // A page call at work on a worker thread may hold the last reference to
    // this object; closing the window gave the GTK and WebKit objects up on the
    // user-interface thread before that. Should one still be held here, the
    // process ends rather than let GTK or WebKit go on the wrong thread.
    if ((view_ || window_ != nullptr) && !queue_.on_ui_thread()) {
        constexpr std::string_view message =
            "error while running VANTO: the window's GTK and WebKit objects were let go of off the user-interface thread\n";
        (void)::write(STDERR_FILENO, message.data(), message.size());
        std::abort();
    }
    cancel_reload();
    for (auto& waiting : waiting_decisions_) webkit_policy_decision_ignore(waiting.get());
    if (network_handler_ != 0) g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    if (view_) {
        if (!closed_ && permissions_ != nullptr) permissions_->forget(view_.get());
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_.get()), this);
        g_signal_handlers_disconnect_by_data(view_.get(), this);
    }
    if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    // The registry may hold the last reference; keep this object alive until we return.
    std::shared_ptr<MainWindow> keep = window.shared_from_this();
    window.closed_ = true;
    if (window.state_keeper_) {
        window.state_keeper_->save_now();
        window.state_keeper_->stop();
    }
    window.permissions_->forget(window.view_.get());
    // The count belongs to this window's pages; nothing is left on the dock once it is gone.
    (void)window.badge_->show(Badge{});
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window.view_.get()), self);
    g_signal_handlers_disconnect_by_data(window.view_.get(), self);
    g_signal_handlers_disconnect_by_data(window.window_, self);
    window.cancel_reload();
    if (window.network_handler_ != 0) {
        g_signal_handler_disconnect(g_network_monitor_get_default(), window.network_handler_);
        window.network_handler_ = 0;
    }
    for (auto& waiting : std::exchange(window.waiting_decisions_, {})) webkit_policy_decision_ignore(waiting.get());
    window.filter_pending_ = false;
    // The GTK and WebKit objects go here, on the user-interface thread: a page
    // call at work on a worker thread may hold the last reference to this object.
    // The find bar holds on to the view's finder: it goes first.
    window.find_bar_.reset();
    window.view_ = {};
    window.window_ = nullptr;
    if (window.on_closed_) window.on_closed_(window.label_);
}

Result<void> MainWindow::request(void (*action)(MainWindow&)) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), action] {
        if (!self->closed_) action(*self);
    });
    if (!queued) return window_busy(label_);
    return success();
}

Result<void> MainWindow::unminimize() {
    return request([](MainWindow& self) { gtk_window_unminimize(self.window_); });
}

Result<void> MainWindow::show() {
    return request([](MainWindow& self) { gtk_widget_set_visible(GTK_WIDGET(self.window_), TRUE); });
}

Result<void> MainWindow::set_focus() {
    return request([](MainWindow& self) { gtk_window_present(self.window_); });
}

Result<void> MainWindow::close() {
    return request([](MainWindow& self) { gtk_window_close(self.window_); });
}

Result<void> MainWindow::minimize() {
    return request([](MainWindow& self) { gtk_window_minimize(self.window_); });
}

Result<void> MainWindow::toggle_maximize() {
    return request([](MainWindow& self) {
        if (gtk_window_is_maximized(self.window_)) {
            gtk_window_unmaximize(self.window_);
        } else {
            gtk_window_maximize(self.window_);
        }
    });
}

Result<void> MainWindow::set_badge(const Badge& badge) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), badge] {
        if (!self->closed_) (void)self->badge_->show(badge);
    });
    if (!queued) return window_busy(label_);
    return success();
}

Result<void> MainWindow::start_dragging() {
    return request([](MainWindow& self) { self.arm_move(); });
}

Result<bool> MainWindow::is_maximized() {
    if (closed_) return window_gone(label_);
    auto self = shared_from_this();
    const int state = queue_.call<int>([self] {
        if (self->closed_) return -1;
        return gtk_window_is_maximized(self->window_) ? 1 : 0;
    });
    if (state < 0) return window_gone(label_);
    return state == 1;
}

void MainWindow::begin_move_from(double x, double y) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void MainWindow::arm_move() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    GdkModifierType buttons{};
    gdk_surface_get_device_position(surface, pointer, &armed_x_, &armed_y_, &buttons);
    // The button is already up again (a quick click): no move.
    move_armed_ = (buttons & GDK_BUTTON1_MASK) != 0;
}

void MainWindow::on_pointer_motion(GtkEventControllerMotion* controller, double x, double y, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (!window.move_armed_) return;
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    if ((state & GDK_BUTTON1_MASK) == 0) {
        window.move_armed_ = false;
        return;
    }
    int threshold = 8;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window.window_)), "gtk-dnd-drag-threshold", &threshold, nullptr);
    if (std::abs(x - window.armed_x_) <= threshold && std::abs(y - window.armed_y_) <= threshold) {
        return;
    }
    window.move_armed_ = false;
    // From the press: the window keeps its place under the pointer, as a title bar's does.
    window.begin_move_from(window.armed_x_, window.armed_y_);
}

}  // namespace vanto::shell::gtk
