/*
 * Restores a GTK window's size, maximized state and page zoom from a file, then writes them back
 * once changes pause. The change handlers are connected after the restored size and zoom are
 * applied, so applying those two schedules no write. Each later notification restarts a single
 * timer, and its expiry saves. Saving needs the window and view pointers that stopping clears, so
 * a final save has to come before the stop.
 */
#include "shell/gtk/window_state.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace vanto::shell::gtk {
namespace {

// A resize by the mouse changes the size many times a second: the file is
// written once it has settled.

// The largest monitor's size: the window is fitted to it before it is shown
// (which monitor it opens on is the window manager's choice).
std::optional<LogicalSize> screen_size(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (display == nullptr) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    std::optional<LogicalSize> largest;
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        // The list model hands out a new reference, released below once the geometry has been
        // copied.
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        g_object_unref(monitor);
        // Compared by area, so 2560x1440 (3,686,400) beats 1920x1080 (2,073,600); on a tie the
        // earlier monitor stays.
        if (!largest || area.width * area.height > largest->width * largest->height) {
            largest = LogicalSize{static_cast<double>(area.width), static_cast<double>(area.height)};
        }
    }
    // Still empty when the display lists no monitors.
    return largest;
}

}  // namespace

WindowStateKeeper::WindowStateKeeper(std::filesystem::path file) : file_(std::move(file)) {}

WindowStateKeeper::~WindowStateKeeper() { stop(); }

void WindowStateKeeper::restore_and_follow(GtkWindow* window, WebKitWebView* view) {
    state_ = window_state_from(read_state_file(file_));
    state_.size = clamp_window_size(state_.size, screen_size(window));
    gtk_window_set_default_size(window, static_cast<int>(state_.size.width), static_cast<int>(state_.size.height));
    if (state_.maximized) gtk_window_maximize(window);
    webkit_web_view_set_zoom_level(view, state_.zoom);
    window_ = window;
    view_ = view;
    for (const char* signal : {"notify::default-width", "notify::default-height", "notify::maximized"}) {
        g_signal_connect(window, signal, G_CALLBACK(&WindowStateKeeper::on_changed), this);
    }
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(&WindowStateKeeper::on_changed), this);
}

void WindowStateKeeper::on_changed(GObject*, GParamSpec*, gpointer self) {
    static_cast<WindowStateKeeper*>(self)->record_change();
}

void WindowStateKeeper::record_change() {
    // Dropping the pending timer makes a run of changes end in one write, counted from the last
    // change.
    if (save_source_ != 0) g_source_remove(save_source_);
    save_source_ = g_timeout_add(static_cast<guint>(kStateSaveDelay.count()),
                                 [](gpointer self) -> gboolean {
                                     auto& keeper = *static_cast<WindowStateKeeper*>(self);
                                     // Cleared before saving, or save_now would try to remove the
                                     // very source that is being dispatched.
                                     keeper.save_source_ = 0;
                                     keeper.save_now();
                                     return G_SOURCE_REMOVE;
                                 },
                                 this);
}

void WindowStateKeeper::save_now() {
    if (window_ == nullptr) return;
    // This save covers whatever the pending timer would have written.
    if (save_source_ != 0) {
        g_source_remove(save_source_);
        save_source_ = 0;
    }
    // While maximized the default size is the size the window returns to.
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    // An unset or zero dimension leaves the last known size in place.
    if (width > 0 && height > 0) state_.size = LogicalSize{static_cast<double>(width), static_cast<double>(height)};
    state_.maximized = gtk_window_is_maximized(window_);
    state_.zoom = webkit_web_view_get_zoom_level(view_);
    // Other parts' entries in the file stay as they are now on disk.
    StateEntries entries = read_state_file(file_);
    store_window_state(entries, state_);
    // A failed write is only reported; state_ keeps the values and the next change tries again.
    if (auto written = write_state_file(file_, entries); !written) {
        std::fprintf(stderr, "VANTO: the window's size is not kept: %s\n", written.error().message.c_str());
    }
}

// Needs the window and view still alive if they are being followed. A second call finds zero and
// null and does nothing, so the destructor can follow an explicit stop.
void WindowStateKeeper::stop() {
    if (save_source_ != 0) g_source_remove(save_source_);
    save_source_ = 0;
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    window_ = nullptr;
    view_ = nullptr;
}

}  // namespace vanto::shell::gtk
