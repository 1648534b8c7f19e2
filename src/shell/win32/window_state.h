#pragma once

// Keeps the main window's size, maximized state, place on the desktop and
// zoom in the shell's state file (%LOCALAPPDATA%\<identifier>\state): read
// once before the window shows, written a moment after each change settles
// and when the window closes. The place comes back only onto a monitor that
// is still there, at that monitor's scale; elsewhere the system places the
// window as it places new ones.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/rules/state_store.h"
#include "shell/rules/window_state.h"
#include "shell/win32/main_window.h"
#include "shell/win32/window_timer.h"

namespace vanto::shell::win32 {

// A resize by the mouse changes the size many times a second: the file is
// written once it has settled.

// The monitors attached now: their work areas and scales.
std::vector<Monitor> present_monitors();

class WindowStateKeeper : public std::enable_shared_from_this<WindowStateKeeper> {
public:
    // `monitors` tells which monitors are attached; the system's when empty.
    explicit WindowStateKeeper(std::shared_ptr<StateStore> state, std::function<std::vector<Monitor>()> monitors = {});
    ~WindowStateKeeper();
    WindowStateKeeper(const WindowStateKeeper&) = delete;
    WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

    // The inner size the window opens at: the kept one, fitted to the largest monitor.
    LogicalSize opening_size() const;
    double zoom() const { return state_.zoom; }

    // Window thread, once: puts the hidden `window` where it was and shows it.
    void restore(const std::shared_ptr<MainWindow>& window);
    // Window thread: the window moved, changed size, or was maximized or restored.
    void window_changed();
    // The page's zoom changed to `zoom`.
    void zoom_changed(double zoom);
    // Writes what changed now (the window is closing).
    void save_now();

private:
    void record_change();

    std::shared_ptr<StateStore> state_file_;
    std::function<std::vector<Monitor>()> monitors_;
    WindowState state_;
    WindowState written_;
    HWND window_ = nullptr;
    std::weak_ptr<MainWindow> main_window_;
    std::unique_ptr<WindowTimer> timer_;
};

}  // namespace vanto::shell::win32
