/*
 * Carries a window's size, place, maximized state and zoom between the live window and a stored
 * record. The constructor reads the record, opening_size and restore apply it, and afterwards
 * window_changed and zoom_changed update state_ and go through record_change, which arms a timer
 * that ends in save_now. state_ is the window as last seen and written_ is what the file is known
 * to hold, so a write happens only while the two differ. record_change does nothing until restore
 * has created the timer.
 */
#include "shell/win32/window_state.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "shell/win32/proc_address.h"

namespace vanto::shell::win32 {
namespace {

ScreenRect screen_rect(const RECT& rect) {
    // The right and bottom edges lie just outside the rectangle, so plain differences are its
    // size: left 100 and right 900 give a width of 800.
    return ScreenRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // TRUE goes on with the enumeration: a monitor that cannot be read is left out and the others
    // are still listed.
    if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
    // GetDpiForMonitor is Windows 8.1's (shcore.dll); earlier systems have one scale for all.
    using GetDpiFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Looked up once, on the first monitor; the library stays loaded because the function pointer
    // is used for the rest of the process.
    static const auto get_dpi = [] {
        const HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore != nullptr ? find_export<GetDpiFunction>(shcore, "GetDpiForMonitor") : nullptr;
    }();
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    if (get_dpi == nullptr || FAILED(get_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y)) || dpi_x == 0) {
        const HDC screen = ::GetDC(nullptr);
        dpi_x = screen != nullptr ? static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSX)) : USER_DEFAULT_SCREEN_DPI;
        if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    }
    // `list` is the address of the vector in present_monitors, which outlives the enumeration. A
    // monitor at 144 dpi gets the scale 144 / 96 = 1.5.
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        Monitor{screen_rect(info.rcWork), static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI});
    return TRUE;
}

// Sizes are compared in whole units because dividing pixels by the scale leaves fractions: 1001
// pixels at 1.25 are 800.8 and equal a stored 801. Place and zoom must match exactly.
bool same_state(const WindowState& a, const WindowState& b) {
    const bool same_placement =
        a.placement.has_value() == b.placement.has_value() &&
        (!a.placement || (a.placement->x == b.placement->x && a.placement->y == b.placement->y &&
                          a.placement->width == b.placement->width && a.placement->height == b.placement->height));
    return std::lround(a.size.width) == std::lround(b.size.width) &&
           std::lround(a.size.height) == std::lround(b.size.height) && a.maximized == b.maximized &&
           same_placement && a.zoom == b.zoom;
}

}  // namespace

std::vector<Monitor> present_monitors() {
    std::vector<Monitor> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

WindowStateKeeper::WindowStateKeeper(std::shared_ptr<StateStore> state, std::function<std::vector<Monitor>()> monitors)
    : state_file_(std::move(state)), monitors_(monitors ? std::move(monitors) : &present_monitors) {
    state_ = window_state_from(state_file_->read());
    // Starting equal to what was read means that a window nobody changes causes no write.
    written_ = state_;
}

WindowStateKeeper::~WindowStateKeeper() = default;

LogicalSize WindowStateKeeper::opening_size() const {
    std::optional<LogicalSize> largest;
    for (const Monitor& monitor : monitors_()) {
        const double scale = monitor.scale > 0 ? monitor.scale : 1.0;
        const LogicalSize area{monitor.work_area.width / scale, monitor.work_area.height / scale};
        // Areas are compared after scaling, so 3840x2160 at 2.0 counts as 1920x1080 and loses to
        // 2560x1440 at 1.0. With no monitors `largest` stays empty.
        if (!largest || area.width * area.height > largest->width * largest->height) largest = area;
    }
    return clamp_window_size(state_.size, largest);
}

void WindowStateKeeper::restore(const std::shared_ptr<MainWindow>& window) {
    window_ = window->handle();
    main_window_ = window;
    if (window_ == nullptr) return;
    timer_ = std::make_unique<WindowTimer>(window);
    // The window's own frame at the scale of the monitor it lands on.
    const auto frame = [&window](double scale) {
        RECT outer{0, 0, 0, 0};
        window->add_frame(outer, static_cast<UINT>(std::lround(scale * USER_DEFAULT_SCREEN_DPI)));
        // Growing an empty rectangle by the frame moves left and top below zero, hence the signs:
        // a left of -8 is an inset of 8.
        return FrameInsets{-outer.left, -outer.top, outer.right, outer.bottom};
    };
    if (const auto placed = restored_placement(state_, monitors_(), frame)) {
        // Sized for the monitor it goes to: the system's rectangle for that
        // scale, if it reports one, would scale it again.
        window->expect_scale(*placed);
        const ScreenRect& rect = placed->rect;
        ::SetWindowPos(window_, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
        // Already at that scale (the report came, or none was due).
        if (window_dpi(window_) == scale_dpi(placed->scale)) window->forget_expected_scale();
    }
    // Copied before window_changed updates state_, since a window that is still hidden is seen
    // there as not maximized.
    const bool maximized = state_.maximized;
    // What the window is now is its normal state, which a maximized one returns to.
    window_changed();
    ::ShowWindow(window_, maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    ::SetForegroundWindow(window_);
    window_changed();
}

void WindowStateKeeper::window_changed() {
    if (window_ == nullptr || !::IsWindow(window_)) return;
    WindowSighting seen;
    seen.minimized = ::IsIconic(window_) != FALSE;
    seen.maximized = ::IsZoomed(window_) != FALSE && ::IsWindowVisible(window_) != FALSE;
    const auto main_window = main_window_.lock();
    seen.full_screen = main_window && main_window->full_screen();
    RECT outer{};
    RECT inner{};
    // Without both rectangles the last known state is kept as it is.
    if (!::GetWindowRect(window_, &outer) || !::GetClientRect(window_, &inner)) return;
    const double scale = static_cast<double>(window_dpi(window_)) / USER_DEFAULT_SCREEN_DPI;
    seen.outer = screen_rect(outer);
    seen.inner = LogicalSize{(inner.right - inner.left) / scale, (inner.bottom - inner.top) / scale};
    state_ = window_state_seen(state_, seen);
    record_change();
}

void WindowStateKeeper::zoom_changed(double zoom) {
    state_.zoom = zoom;
    record_change();
}

void WindowStateKeeper::record_change() {
    // A change undone before the timer fires also ends here; the timer already running then finds
    // nothing to write in save_now.
    if (same_state(state_, written_) || !timer_) return;
    // The keeper owns the timer and the timer holds this work, so a strong pointer would keep both
    // alive in a cycle.
    std::weak_ptr<WindowStateKeeper> weak = weak_from_this();
    const bool started = timer_->start(kStateSaveDelay, [weak] {
        if (auto self = weak.lock()) self->save_now();
    });
    if (!started) save_now();
}

void WindowStateKeeper::save_now() {
    if (same_state(state_, written_)) return;
    // Other parts' entries in the file stay as they are now on disk.
    const auto written = state_file_->change([&](StateEntries& entries) { store_window_state(entries, state_); });
    // written_ keeps its old value on failure, so the next change or the save at closing tries
    // again.
    if (!written) {
        std::fprintf(stderr, "VANTO: the window's size is not kept: %s\n", written.error().message.c_str());
        return;
    }
    // Taken from the entries as written, in the same way the constructor reads them, so later
    // comparisons are against the file.
    written_ = window_state_from(*written);
}

}  // namespace vanto::shell::win32
