#include "shell/gtk/main_window.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "shell/gtk/web_engine.h"

namespace vanto::shell::gtk {

Error MainWindow::window_gone(const std::string& label) { return make_error("window " + label + " has been closed"); }
Error MainWindow::window_busy(const std::string& label) {
    return make_error("window " + label + " has too many requests waiting");
}

MainWindow::MainWindow(UiQueue& queue, std::string label, LauncherBadge& badge, ClosedCallback on_closed)
    : queue_(queue), label_(std::move(label)), badge_(badge), on_closed_(std::move(on_closed)) {}

Result<std::shared_ptr<MainWindow>> MainWindow::open(GtkApplication* application, WebEngine& engine, UiQueue& queue,
                                                    WindowProperties properties, ClosedCallback on_closed) {
    if (!queue.on_ui_thread()) return make_error("windows are built on the user-interface thread");
    auto window = std::make_shared<MainWindow>(queue, properties.label, engine.badge(), std::move(on_closed));
    GtkWidget* widget = gtk_application_window_new(application);
    window->window_ = GTK_WINDOW(widget);
    GtkWindow* gtk_window = window->window_;
    gtk_window_set_title(gtk_window, properties.title.c_str());
    gtk_window_set_decorated(gtk_window, properties.decorations);
    gtk_window_set_default_size(gtk_window, static_cast<int>(properties.inner_size.width),
                                static_cast<int>(properties.inner_size.height));
    if (engine.has_window_icon()) gtk_window_set_icon_name(gtk_window, WebEngine::kIconName);
    auto content = WindowContent::create(gtk_window, engine, properties);
    if (!content) {
        gtk_window_destroy(gtk_window);
        window->window_ = nullptr;
        return content.error();
    }
    window->content_ = std::move(*content);
    // Watches the pointer for an armed move; takes no event from the page.
    GtkEventController* motion = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    g_signal_connect(motion, "motion", G_CALLBACK(&MainWindow::on_pointer_motion), window.get());
    gtk_widget_add_controller(widget, motion);
    g_signal_connect(widget, "destroy", G_CALLBACK(&MainWindow::on_destroy), window.get());
    gtk_window_present(gtk_window);
    return window;
}

MainWindow::~MainWindow() {
    // A page call at work on a worker thread may hold the last reference to
    // this object; closing the window gave the GTK and WebKit objects up on the
    // user-interface thread before that. Should one still be held here, the
    // process ends rather than let GTK or WebKit go on the wrong thread.
    if ((content_ || window_ != nullptr) && !queue_.on_ui_thread()) {
        constexpr std::string_view message =
            "error while running VANTO: the window's GTK and WebKit objects were let go of off the user-interface thread\n";
        (void)::write(STDERR_FILENO, message.data(), message.size());
        std::abort();
    }
    content_.reset();
    if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    // The registry may hold the last reference; keep this object alive until we return.
    std::shared_ptr<MainWindow> keep = window.shared_from_this();
    window.closed_ = true;
    window.content_->closing();
    // The count belongs to this window's pages; nothing is left on the dock once it is gone.
    (void)window.badge_.show(Badge{});
    g_signal_handlers_disconnect_by_data(window.window_, self);
    // The GTK and WebKit objects go here, on the user-interface thread: a page
    // call at work on a worker thread may hold the last reference to this object.
    window.content_.reset();
    window.window_ = nullptr;
    if (window.on_closed_) window.on_closed_(window.label_);
}

Result<void> MainWindow::request(std::function<void(MainWindow&)> action) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), action = std::move(action)] {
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
    return request([badge](MainWindow& self) { (void)self.badge_.show(badge); });
}

Result<void> MainWindow::eval(std::string script) {
    return request([script = std::move(script)](MainWindow& self) { self.content_->eval(script); });
}

Result<void> MainWindow::ask(std::string script, std::chrono::milliseconds patience, ScriptAnswer answered) {
    if (closed_) return window_gone(label_);
    auto answer = std::make_shared<FirstAnswer>(std::move(answered));
    const bool queued = queue_.try_post([self = shared_from_this(), script = std::move(script), patience, answer] {
        if (self->closed_) {
            (void)answer->report(std::nullopt);
            return;
        }
        self->content_->ask(script, patience, answer);
    });
    if (!queued) return window_busy(label_);
    return success();
}

std::optional<std::string> MainWindow::top_level_origin() {
    if (closed_) return std::nullopt;
    auto self = shared_from_this();
    return queue_.call<std::optional<std::string>>([self]() -> std::optional<std::string> {
        if (self->closed_) return std::nullopt;
        return self->content_->top_level_origin();
    });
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
