#pragma once

// A top-level GTK window of the shell: the contract's window requests, carried
// out on the user-interface thread, the move the page asks for, and the
// window's end. What fills it is its WindowContent.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/contract/window.h"
#include "shell/gtk/badge.h"
#include "shell/gtk/ui_queue.h"
#include "shell/gtk/window_content.h"
#include "web/result.h"

namespace vanto::shell::gtk {

class WebEngine;

class MainWindow final : public Window, public std::enable_shared_from_this<MainWindow> {
public:
    using ClosedCallback = std::function<void(const std::string& label)>;

    // User-interface thread only. Builds the window and its content, shows it
    // and starts loading the properties' URL.
    static Result<std::shared_ptr<MainWindow>> open(GtkApplication* application, WebEngine& engine, UiQueue& queue,
                                                    WindowProperties properties, ClosedCallback on_closed);

    MainWindow(UiQueue& queue, std::string label, LauncherBadge& badge, ClosedCallback on_closed);
    ~MainWindow() override;

    const std::string& label() const override { return label_; }

    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> set_focus() override;
    Result<void> eval(std::string script) override;
    Result<void> ask(std::string script, std::chrono::milliseconds patience, ScriptAnswer answered) override;
    std::optional<std::string> top_level_origin() override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> toggle_maximize() override;
    Result<bool> is_maximized() override;
    Result<void> start_dragging() override;
    Result<void> set_badge(const Badge& badge) override;

private:
    static Error window_gone(const std::string& label);
    static Error window_busy(const std::string& label);
    // Queues `action` for the user-interface thread; it is skipped if the window
    // is gone by the time it runs.
    Result<void> request(std::function<void(MainWindow&)> action);
    // A move of the window by the window manager, from (x, y) in the window.
    void begin_move_from(double x, double y);
    // The page asked for a move with the button down: it starts once the
    // pointer has gone past the drag threshold, as a title bar's does, so
    // that a double-click still reaches the page.
    void arm_move();
    static void on_pointer_motion(GtkEventControllerMotion* controller, double x, double y, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);

    UiQueue& queue_;
    const std::string label_;
    LauncherBadge& badge_;  // the engine's, which outlives every window
    ClosedCallback on_closed_;
    std::atomic<bool> closed_{false};
    // User-interface thread only.
    // GTK's list of toplevels owns the window: destroying it (closing) ends
    // it, and with it the content.
    GtkWindow* window_ = nullptr;
    std::unique_ptr<WindowContent> content_;
    // A move the page asked for, waiting for the pointer to pass the drag threshold.
    bool move_armed_ = false;
    double armed_x_ = 0;
    double armed_y_ = 0;
};

}  // namespace vanto::shell::gtk
