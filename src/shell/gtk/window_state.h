#pragma once

// Keeps the main window's size, maximized state and zoom in the shell's
// state file: read once when the window is built, written a moment after
// each change settles and when the window closes.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>

#include "shell/rules/state_file.h"
#include "shell/rules/window_state.h"

namespace vanto::shell::gtk {

class WindowStateKeeper {
public:
    explicit WindowStateKeeper(std::filesystem::path file);
    ~WindowStateKeeper();
    WindowStateKeeper(const WindowStateKeeper&) = delete;
    WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

    // Gives the window and the view their kept state (the size fitted to the
    // screen), then follows their changes. Both outlive the keeper's watch:
    // call `save_now` and `stop` before they go.
    void restore_and_follow(GtkWindow* window, WebKitWebView* view);
    void save_now();
    void stop();

private:
    void record_change();
    static void on_changed(GObject* object, GParamSpec* property, gpointer self);

    std::filesystem::path file_;
    WindowState state_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    guint save_source_ = 0;
};

}  // namespace vanto::shell::gtk
