#pragma once

// The shell's top-level Win32 window. Without decorations it keeps what users
// expect of a window (resizing from the edges, the system shadow, snapping)
// while its client area covers it entirely, so no title bar or border shows.
// Every request is queued to the window's own thread.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/window_icon.h"
#include "shell/rules/scale_change.h"
#include "shell/contract/window.h"
#include "shell/win32/badge.h"
#include "shell/win32/unique_handle.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// The private message that tells the window's thread to run queued requests.
inline constexpr UINT kRunRequestsMessage = WM_APP + 1;

// The class every window of the shell is made from; registering it once per
// process is the caller's job, and it stays registered while the value lives.
Result<UniqueWindowClass> register_main_window_class(HINSTANCE instance);

// The scale of the display the window is on, in dots per inch: GetDpiForWindow
// where the system has it (Windows 10 1607 and later), else 96.
UINT window_dpi(HWND window) noexcept;

// A logical length at `dpi`, rounded to the nearest physical pixel.
int to_physical(double logical, UINT dpi) noexcept;

// What the system says of a window frame's parts. A DPI-aware process gets
// GetSystemMetrics at the system's scale (the primary monitor's at sign-in),
// whatever monitor the window is on; GetSystemMetricsForDpi (Windows 10 1607
// and later, so looked up at run time) answers for any scale.
struct FrameMetrics {
    std::function<int(int index)> at_system_dpi;
    std::function<int(int index, UINT dpi)> for_dpi;  // empty where the system lacks it
    UINT system_dpi = USER_DEFAULT_SCREEN_DPI;
};

// The system's own.
FrameMetrics system_frame_metrics();

// The resize border of a window without decorations at `dpi`, in physical
// pixels: the sizing frame and its padding, at least one pixel.
int resize_border(UINT dpi, const FrameMetrics& metrics);

// What fills a window's client area (its web view). The window calls it on
// its own thread.
class WindowContent {
public:
    virtual ~WindowContent() = default;
    // The client area changed size or the window was minimized or restored.
    virtual void resized(HWND window, bool minimized) = 0;
    // The window moved on the screen.
    virtual void moved() = 0;
    // The window received the keyboard focus.
    virtual void focused() = 0;
    // A script to run in the document shown; requests keep their order.
    virtual void eval(const std::string& script) = 0;
    // The same, its answer given as Window::ask says.
    virtual void ask(const std::string& script, std::chrono::milliseconds patience, ScriptAnswer answered) = 0;
    // The serialised origin of the top-level document shown now, as
    // Window::top_level_origin has it.
    virtual std::optional<std::string> top_level_origin() = 0;
    // The window is being destroyed.
    virtual void closing() = 0;
};

struct MainWindowOptions {
    std::string label;
    std::wstring title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool decorations = true;
    std::optional<config::WindowIcon> icon;
    bool visible = true;
    // Where the pages' unread badge goes; none shows nowhere.
    TaskbarListFactory taskbar;
};

class MainWindow final : public Window {
public:
    // Called on the window's thread once the OS window is gone.
    using ClosedHandler = std::function<void(MainWindow&)>;

    // Creates the window on the calling thread, which must run a message loop.
    static Result<std::shared_ptr<MainWindow>> create(ATOM window_class, HINSTANCE instance,
                                                      MainWindowOptions options, ClosedHandler on_closed);
    ~MainWindow() override;

    // Null once the OS window is gone. Any thread.
    HWND handle() const noexcept { return window_.load(); }
    bool closed() const noexcept { return closed_.load(); }

    const std::string& label() const override { return options_.label; }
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

    // `inner` (a client rectangle at `dpi`) grown by the window's frame.
    void add_frame(RECT& inner, UINT dpi) const;

    // Window thread: what fills the client area from now on.
    void set_content(std::shared_ptr<WindowContent> content);

    // Window thread: `placed` was made for a monitor at a scale the window
    // does not have yet; when the system reports that scale, the window takes
    // it instead of the system's rectangle. Until the user moves or sizes
    // the window, or the system reports a scale.
    void expect_scale(const ScaledRect& placed) noexcept { placed_for_scale_ = placed; }
    void forget_expected_scale() noexcept { placed_for_scale_.reset(); }

    // Window thread: what is painted where the content leaves the client
    // area free (the band along the top): the page's colour, or the
    // window's own without one.
    void set_band_colour(std::optional<COLORREF> colour);

    // Window thread: a page's element fills the monitor (the window's own
    // size, place and frame are set aside meanwhile).
    void set_full_screen(bool full_screen) noexcept { full_screen_ = full_screen; }
    bool full_screen() const noexcept { return full_screen_; }

    // Window thread: the part of the client area the content covers. Without
    // decorations and not maximized, a band along the top as deep as the
    // resize border is left free (the other sides' border is outside the
    // client area): the content's own child windows would take the pointer
    // there, and the window would never be asked where its top edge is.
    RECT content_bounds() const;

    // Queues `request` for the window's thread; fails once the window is
    // closed, and while kMaxWaitingRequests wait, so that a page outrunning
    // the window's thread cannot grow the queue without end.
    Result<void> queue(std::function<void(HWND)> request);

    // The procedure of the window class.
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    MainWindow(MainWindowOptions options, ClosedHandler on_closed)
        : options_(std::move(options)), on_closed_(std::move(on_closed)), badge_(options_.taskbar) {}

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT hit_test(HWND window, LPARAM lparam) const;
    void fill_min_max_info(HWND window, MINMAXINFO& info) const;

    void run_requests(HWND window);

    MainWindowOptions options_;
    ClosedHandler on_closed_;
    FrameMetrics frame_metrics_ = system_frame_metrics();
    std::atomic<bool> closed_{false};
    std::mutex requests_lock_;
    std::deque<std::function<void(HWND)>> requests_;
    UniqueIcon icon_;
    std::shared_ptr<WindowContent> content_;  // window thread only
    TaskbarBadge badge_;                      // window thread only
    const UINT taskbar_button_created_ = TaskbarBadge::button_created_message();
    bool full_screen_ = false;                // window thread only
    std::optional<ScaledRect> placed_for_scale_;  // window thread only
    std::optional<COLORREF> band_colour_;         // window thread only
    // Owned: destroyed with this object unless the OS destroyed it first (a
    // close). Atomic because requests read it from any thread.
    std::atomic<HWND> window_{nullptr};
};

}  // namespace vanto::shell::win32
