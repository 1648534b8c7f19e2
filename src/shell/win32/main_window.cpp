/*
 * Creates the shell's top-level window, answers its messages and carries requests from other
 * threads to the thread that owns it. create() passes the object to CreateWindowExW, WM_NCCREATE
 * ties it to the handle, and window_procedure then forwards messages to handle_message. queue()
 * stores a closure under requests_lock_ and posts kRunRequestsMessage, and run_requests runs it on
 * the window's thread. WM_DESTROY sets closed_ and lets the content go; WM_NCDESTROY clears the
 * handle and the waiting requests. Without decorations, WM_NCCALCSIZE, hit_test, add_frame and
 * content_bounds take their border from resize_border and must stay in step.
 */
#include "shell/win32/main_window.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <utility>

#include "shell/win32/os_error.h"
#include "shell/win32/proc_address.h"
#include "shell/win32/window_icon.h"

namespace vanto::shell::win32 {

namespace {

constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

Error closed_window_error() { return make_error("the window has been closed"); }

// The scale GetSystemMetrics answers at, for systems without GetSystemMetricsForDpi.
UINT screen_dpi() {
    const HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return kDefaultDpi;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

}  // namespace

FrameMetrics system_frame_metrics() {
    FrameMetrics metrics;
    metrics.at_system_dpi = [](int index) { return ::GetSystemMetrics(index); };
    using ForDpiFunction = int(WINAPI*)(int, UINT);
    if (const auto for_dpi =
            find_export<ForDpiFunction>(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")) {
        metrics.for_dpi = [for_dpi](int index, UINT dpi) { return for_dpi(index, dpi); };
    } else {
        // Only the fallback in resize_border reads system_dpi, so it is measured only where
        // for_dpi stays empty.
        metrics.system_dpi = screen_dpi();
    }
    return metrics;
}

int resize_border(UINT dpi, const FrameMetrics& metrics) {
    int frame = 0;
    if (metrics.for_dpi) {
        frame = metrics.for_dpi(SM_CXSIZEFRAME, dpi) + metrics.for_dpi(SM_CXPADDEDBORDER, dpi);
    } else if (metrics.at_system_dpi && metrics.system_dpi != 0) {
        const int at_system = metrics.at_system_dpi(SM_CXSIZEFRAME) + metrics.at_system_dpi(SM_CXPADDEDBORDER);
        // Scales the system's answer to the window's: a frame of 8 pixels at 96 dpi becomes 8 *
        // 144 / 96 = 12 at 144 dpi.
        frame = ::MulDiv(at_system, static_cast<int>(dpi), static_cast<int>(metrics.system_dpi));
    }
    // With neither source usable frame is still 0, and MulDiv answers -1 when it fails; both end
    // up as a border of 1.
    return std::max(1, frame);
}

UINT window_dpi(HWND window) noexcept {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto get_dpi =
        find_export<GetDpiForWindowFunction>(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    if (get_dpi == nullptr) return kDefaultDpi;
    const UINT dpi = get_dpi(window);
    // GetDpiForWindow answers 0 for a handle that is not a window; callers multiply by the result,
    // so they get 96 instead.
    return dpi == 0 ? kDefaultDpi : dpi;
}

int to_physical(double logical, UINT dpi) noexcept {
    // A length of 800 at 144 dpi gives 800 * 144 / 96 = 1200 pixels.
    const double physical = std::round(logical * static_cast<double>(dpi) / kDefaultDpi);
    // Negated on purpose: a comparison with NaN is false, so NaN takes this branch together with
    // negative lengths.
    if (!(physical >= 0)) return 0;  // also NaN
    // Converting a double outside int's range is undefined, so huge and infinite lengths stop
    // here, before the cast.
    if (physical > 1'000'000) return 1'000'000;
    return static_cast<int>(physical);
}

Result<UniqueWindowClass> register_main_window_class(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &MainWindow::window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one stands for a brush here. DefWindowProcW fills with it when
    // WM_ERASEBKGND has no band colour.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = L"vanto-window";
    const ATOM atom = ::RegisterClassExW(&window_class);
    if (atom == 0) return last_os_error("cannot register the window class", "RegisterClassExW", "0");
    return UniqueWindowClass(atom, instance);
}

Result<std::shared_ptr<MainWindow>> MainWindow::create(ATOM window_class, HINSTANCE instance,
                                                       MainWindowOptions options, ClosedHandler on_closed) {
    // The constructor is private, so make_shared cannot be used. The object must exist before the
    // OS window, because CreateWindowExW already sends messages that reach it.
    std::shared_ptr<MainWindow> window(new MainWindow(std::move(options), std::move(on_closed)));
    const MainWindowOptions& props = window->options_;

    ::SetLastError(ERROR_SUCCESS);
    // The last argument comes back in WM_NCCREATE as lpCreateParams. Position and size are left to
    // the system, since the display's scale is known only once the window exists, and without
    // WS_VISIBLE the provisional size is not seen.
    HWND handle = ::CreateWindowExW(0, MAKEINTATOM(window_class), props.title.c_str(), WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    instance, window.get());
    if (handle == nullptr) return last_os_error("cannot create the window", "CreateWindowExW", "no window");

    if (!props.decorations) {
        // The frame is kept (edges resize, the system draws the shadow) but
        // the client area takes its top (see WM_NCCALCSIZE); a one-pixel
        // glass margin keeps the shadow on composited desktops.
        const MARGINS margins{1, 1, 1, 1};
        ::DwmExtendFrameIntoClientArea(handle, &margins);
    }
    // Applies the new frame and the inner size at the display's scale.
    const UINT dpi = window_dpi(handle);
    // An inner size of 800 x 600 at 144 dpi is 1200 x 900; without decorations and with a border
    // of 12, add_frame makes the outer size 1224 x 912.
    RECT outer{0, 0, to_physical(props.inner_size.width, dpi), to_physical(props.inner_size.height, dpi)};
    window->add_frame(outer, dpi);
    ::SetWindowPos(handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    // Explorer's message reaches the window even where the process runs with
    // more rights than Explorer (ChangeWindowMessageFilterEx: Windows 7 and later).
    using AllowMessageFunction = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    if (const auto allow = find_export<AllowMessageFunction>(::GetModuleHandleW(L"user32.dll"),
                                                             "ChangeWindowMessageFilterEx");
        allow != nullptr && window->taskbar_button_created_ != 0) {
        constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
        (void)allow(handle, window->taskbar_button_created_, kAllow, nullptr);
    }
    if (props.icon) {
        // A picture that cannot become an icon is no error: the window is created without it.
        if (auto icon = create_icon(*props.icon)) {
            // WM_SETICON does not copy the icon, so icon_ has to own it while the window uses it.
            window->icon_ = std::move(icon).value();
            ::SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_.get()));
            ::SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_.get()));
        }
    }
    // Comes last, so that the window first appears with its final size, frame and icon.
    if (props.visible) {
        ::ShowWindow(handle, SW_SHOW);
        ::SetForegroundWindow(handle);
    }
    return window;
}

// The exchange yields null if WM_NCDESTROY has already run, so the window is destroyed at most
// once. Clearing the user data first sends the messages of DestroyWindow to DefWindowProcW instead
// of a half-destroyed object, which also means on_closed_ is not called on this path.
// DestroyWindow works only on the thread that created the window, so the last reference belongs
// there.
MainWindow::~MainWindow() {
    if (HWND handle = window_.exchange(nullptr)) {
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        ::DestroyWindow(handle);
    }
}

LRESULT CALLBACK MainWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<MainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        if (created != nullptr) {
            // Stored before CreateWindowExW returns, so that code run by the remaining creation
            // messages already finds the handle.
            created->window_.store(window);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        }
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no object and get the
    // default handling.
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(window, message, wparam, lparam);
}

LRESULT MainWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The id is known only at run time, so it cannot be a case label. An id of 0 would match
    // WM_NULL, hence the second test.
    if (message == taskbar_button_created_ && message != 0) {
        (void)badge_.button_created(window);
        return 0;
    }
    switch (message) {
    case WM_NCCALCSIZE: {
        // When wparam is FALSE, lparam points to a plain RECT and not to NCCALCSIZE_PARAMS, so the
        // default handling takes it.
        if (options_.decorations || wparam == FALSE) break;
        // Without a sizing frame (full screen) the client area is the whole window.
        if ((::GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) == 0) return 0;
        // Left, right and bottom keep the system's sizing frame outside the
        // client area: it resizes, and Windows draws it invisible as on any
        // window. Only the title bar and the top border go; the client area
        // reaches the window's top, where content_bounds() keeps a band free
        // to resize from. A maximized window reaches past the monitor by its
        // frame on every side: its top is cut too, so the client area stays
        // on the screen.
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
        // This undoes what add_frame adds: with a border of 12, a window of 1224 x 912 gets a
        // client area of 1200 x 900. Changing one without the other makes the inner size wrong.
        const int border = resize_border(window_dpi(window), frame_metrics_);
        params->rgrc[0].left += border;
        params->rgrc[0].right -= border;
        params->rgrc[0].bottom -= border;
        if (::IsZoomed(window)) params->rgrc[0].top += border;
        return 0;
    }
    case WM_NCHITTEST:
        if (options_.decorations) break;
        return hit_test(window, lparam);
    case WM_GETMINMAXINFO:
        ::DefWindowProcW(window, message, wparam, lparam);
        // The default handling has filled the structure first; only the minimum tracking size is
        // replaced.
        fill_min_max_info(window, *reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
    case WM_SIZE:
        if (content_) content_->resized(window, wparam == SIZE_MINIMIZED);
        break;
    case WM_MOVE:
        if (content_) content_->moved();
        break;
    case WM_SETFOCUS:
        if (content_) {
            content_->focused();
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        // The system suggests where the window goes at the new scale, unless
        // the shell has just sized it for that scale.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // The low word of wparam is the new scale. The exchange empties placed_for_scale_, so an
        // expected placement serves for one scale report at most.
        const ScreenRect rect = rect_at_new_scale(
            ScreenRect{suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top},
            LOWORD(wparam), std::exchange(placed_for_scale_, std::nullopt));
        ::SetWindowPos(window, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (!band_colour_) break;
        RECT client{};
        ::GetClientRect(window, &client);
        UniqueBrush brush(::CreateSolidBrush(*band_colour_));
        // Without a brush the default handling still paints the class background.
        if (!brush) break;
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, brush.get());
        // A nonzero answer says the background is done.
        return 1;
    }
    case WM_ENTERSIZEMOVE:
        // From now on the user places the window.
        placed_for_scale_.reset();
        break;
    case kRunRequestsMessage:
        run_requests(window);
        return 0;
    case WM_DESTROY:
        // Set before anything else: queue() refuses from here on, and run_requests stops after the
        // request that destroyed the window.
        closed_.store(true);
        // The count goes with the window: the taskbar button may outlive it for a moment.
        (void)badge_.show(window, Badge{});
        // Moved out first, so that content_ is already empty while closing() runs and a message
        // arriving meanwhile does not reach the content.
        if (auto content = std::move(content_)) content->closing();
        break;
    case WM_NCDESTROY: {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window_.store(nullptr);
        {
            std::lock_guard hold(requests_lock_);
            // queue() checks closed_ and the handle under the same lock, so nothing can be added
            // after this.
            requests_.clear();
        }
        const LRESULT result = ::DefWindowProcW(window, message, wparam, lparam);
        // The handler may let go of the object, so the default handling comes before it and no
        // member is read after it.
        if (on_closed_) on_closed_(*this);
        return result;
    }
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT MainWindow::hit_test(HWND window, LPARAM lparam) const {
    // A maximized window has no edges to resize from.
    if (::IsZoomed(window)) return HTCLIENT;
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    // The coordinates are signed: on a monitor left of or above the primary one they are negative,
    // which LOWORD and HIWORD would turn into large positive numbers.
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const int border = resize_border(window_dpi(window), frame_metrics_);
    const bool left = at.x < bounds.left + border;
    // The right and bottom of a RECT lie just outside it. With bounds from 100 to 1324 and a
    // border of 12, the left edge is 100 to 111 and the right edge 1312 to 1323.
    const bool right = at.x >= bounds.right - border;
    const bool top = at.y < bounds.top + border;
    const bool bottom = at.y >= bounds.bottom - border;
    // Corners are tested before edges; the other way round a corner would resize in one direction
    // only.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTCLIENT;
}

void MainWindow::add_frame(RECT& inner, UINT dpi) const {
    if (options_.decorations) {
        ::AdjustWindowRectEx(&inner, WS_OVERLAPPEDWINDOW, FALSE, 0);
        return;
    }
    // The top stays as it is, because the client area reaches the window's top.
    const int border = resize_border(dpi, frame_metrics_);
    inner.left -= border;
    inner.right += border;
    inner.bottom += border;
}

void MainWindow::fill_min_max_info(HWND window, MINMAXINFO& info) const {
    if (!options_.min_inner_size) return;
    const UINT dpi = window_dpi(window);
    RECT outer{0, 0, to_physical(options_.min_inner_size->width, dpi),
               to_physical(options_.min_inner_size->height, dpi)};
    add_frame(outer, dpi);
    // A minimum of 400 x 300 at 96 dpi with a border of 8 and no decorations gives 416 x 308.
    info.ptMinTrackSize.x = outer.right - outer.left;
    info.ptMinTrackSize.y = outer.bottom - outer.top;
}

Result<void> MainWindow::queue(std::function<void(HWND)> request) {
    // Held over the check, the push and the post, so that run_requests cannot take the request
    // before its wake-up is known to be posted.
    std::lock_guard hold(requests_lock_);
    const HWND handle = window_.load();
    if (closed_.load() || handle == nullptr) return closed_window_error();
    if (requests_.size() >= kMaxWaitingRequests) return make_error("the window has too many requests waiting");
    requests_.push_back(std::move(request));
    // One wake-up per request keeps them in order with the window's other messages.
    if (!::PostMessageW(handle, kRunRequestsMessage, 0, 0)) {
        // The lock is still held, so the last entry is the one just added. Left in place, it could
        // run although the caller was told it failed.
        requests_.pop_back();
        return last_os_error("cannot reach the window's thread", "PostMessageW", "FALSE");
    }
    return success();
}

void MainWindow::run_requests(HWND window) {
    // One wake-up drains the whole queue; the wake-ups of requests already run find it empty and
    // return.
    for (;;) {
        std::function<void(HWND)> request;
        {
            std::lock_guard hold(requests_lock_);
            if (requests_.empty()) return;
            request = std::move(requests_.front());
            requests_.pop_front();
        }
        // Runs without the lock, which is not recursive, so a request may itself call queue().
        request(window);
        if (closed_.load()) return;
    }
}

Result<void> MainWindow::unminimize() {
    return queue([](HWND window) {
        // SW_RESTORE would also bring a maximized window back to its normal size, so it is used
        // only on a minimized one.
        if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    });
}

Result<void> MainWindow::show() {
    return queue([](HWND window) { ::ShowWindow(window, SW_SHOW); });
}

Result<void> MainWindow::set_focus() {
    return queue([](HWND window) {
        // Tested when the request runs, not when it is queued, so a show() or unminimize() queued
        // before has already taken effect.
        if (!::IsWindowVisible(window) || ::IsIconic(window)) return;
        if (::GetForegroundWindow() != window) ::SetForegroundWindow(window);
        ::SetFocus(window);
    });
}

void MainWindow::set_content(std::shared_ptr<WindowContent> content) {
    content_ = std::move(content);
    // The WM_SIZE messages sent before now did not reach this content, so it is told the present
    // state at once.
    if (const HWND window = window_.load(); content_ && window != nullptr) {
        content_->resized(window, ::IsIconic(window) != FALSE);
    }
}

void MainWindow::set_band_colour(std::optional<COLORREF> colour) {
    if (colour == band_colour_) return;
    band_colour_ = colour;
    // TRUE asks for the background to be erased, which brings WM_ERASEBKGND and paints the new
    // colour.
    if (const HWND window = window_.load()) ::InvalidateRect(window, nullptr, TRUE);
}

RECT MainWindow::content_bounds() const {
    RECT bounds{};
    const HWND window = window_.load();
    if (window == nullptr) return bounds;
    ::GetClientRect(window, &bounds);
    // A window without a sizing frame (one that fills the screen) has no resize border.
    const bool sizable = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) != 0;
    if (options_.decorations || ::IsZoomed(window) || !sizable) return bounds;
    // The other sides' frame lies outside the client area (WM_NCCALCSIZE).
    const int border = resize_border(window_dpi(window), frame_metrics_);
    // A client area 900 high with a border of 12 leaves 12 to 900 for the content. One only 5 high
    // gives an empty rectangle at 5, not an inverted one.
    bounds.top = std::min(bounds.bottom, bounds.top + border);
    return bounds;
}

Result<void> MainWindow::eval(std::string script) {
    return queue([this, script = std::move(script)](HWND) {
        // Without content the script is dropped and the caller is not told, since queue() has
        // already reported success.
        if (content_) content_->eval(script);
    });
}

Result<void> MainWindow::ask(std::string script, std::chrono::milliseconds patience, ScriptAnswer answered) {
    // mutable lets the closure move answered out; a request runs once, so it is not needed again.
    return queue([this, script = std::move(script), patience, answered = std::move(answered)](HWND) mutable {
        if (content_) {
            content_->ask(script, patience, std::move(answered));
        } else {
            // Without content the question is still answered, with nothing, so the asker is not
            // left waiting.
            answered(std::nullopt);
        }
    });
}

std::optional<std::string> MainWindow::top_level_origin() {
    const HWND handle = window_.load();
    if (closed_.load() || handle == nullptr) return std::nullopt;
    // On the window's own thread waiting would never end, because the queued request could run
    // only after this call returned.
    if (::GetWindowThreadProcessId(handle, nullptr) == ::GetCurrentThreadId()) {
        return content_ ? content_->top_level_origin() : std::nullopt;
    }
    struct Answer {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        std::optional<std::string> origin;
    };
    // Shared by both sides: the caller may give up and return while the request still holds the
    // answer.
    auto answer = std::make_shared<Answer>();
    const auto queued = queue([this, answer](HWND) {
        // Asked before taking the lock, which then covers only the handing over.
        auto origin = content_ ? content_->top_level_origin() : std::nullopt;
        std::lock_guard hold(answer->lock);
        answer->origin = std::move(origin);
        answer->done = true;
        answer->ready.notify_all();
    });
    if (!queued) return std::nullopt;
    std::unique_lock hold(answer->lock);
    // A window closed before the request ran never answers it.
    while (!answer->ready.wait_for(hold, std::chrono::milliseconds(50), [&] { return answer->done; })) {
        if (closed_.load()) return std::nullopt;
    }
    return answer->origin;
}

Result<void> MainWindow::close() {
    // handle_message leaves WM_CLOSE to DefWindowProcW, which destroys the window before
    // SendMessageW returns; closed_ is then set when run_requests checks it.
    return queue([](HWND window) { ::SendMessageW(window, WM_CLOSE, 0, 0); });
}

Result<void> MainWindow::minimize() {
    return queue([](HWND window) { ::ShowWindow(window, SW_MINIMIZE); });
}

Result<void> MainWindow::set_badge(const Badge& badge) {
    // Requests run inside this window's own message handling, while it lives.
    return queue([this, badge](HWND window) { (void)badge_.show(window, badge); });
}

Result<void> MainWindow::toggle_maximize() {
    // The state is read when the request runs, so two toggles in a row bring the window back to
    // where it was.
    return queue([](HWND window) { ::ShowWindow(window, ::IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE); });
}

Result<bool> MainWindow::is_maximized() {
    const HWND handle = window_.load();
    if (closed_.load() || handle == nullptr) return closed_window_error();
    // Read directly and not queued: a toggle_maximize() still waiting does not show in the answer.
    return ::IsZoomed(handle) != FALSE;
}

// The move loop lasts until the button is released. It dispatches messages itself, so requests
// posted meanwhile run in a nested run_requests, which works because the lock is not held while a
// request runs.
Result<void> MainWindow::start_dragging() {
    return queue([](HWND window) {
        // Hands the pressed mouse button to the system's move loop, as a
        // press on a title bar would.
        ::ReleaseCapture();
        ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    });
}

}  // namespace vanto::shell::win32
