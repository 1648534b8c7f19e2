/*
 * Shows a native child window with a product name, a reason and a retry button, and a strip on top
 * that stands in for a title bar. create makes the window and its buttons; the window's user data
 * then leads procedure back to the object, whose handle_message does the work. Sizes are converted
 * for the window's dpi at each layout and paint. Either side may end first: a destroyed window
 * clears window_, and the destructor destroys a window that is still there.
 */
#include "shell/win32/own_page_window.h"

#include <windowsx.h>

#include "shell/win32/main_window.h"

namespace vanto::shell::win32 {

namespace {

constexpr const wchar_t* kClassName = L"vanto-own-page";
// Logical sizes, as the shell's own page in the web view has them.
constexpr double kStripHeight = 32;
constexpr double kStripButtonWidth = 46;
constexpr double kRetryWidth = 120;
constexpr double kRetryHeight = 32;
constexpr double kTitlePoints = 20;
constexpr double kTextPoints = 11;

// Registering a name twice in one process fails, so a class left by an earlier page counts as
// success.
bool register_class(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (::GetClassInfoExW(instance, kClassName, &existing)) return true;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &OwnPageWindow::procedure;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour passed as a class brush is its index plus one, which keeps index zero apart
    // from a null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kClassName;
    return ::RegisterClassExW(&window_class) != 0;
}

// A point is 1/72 inch, so 20 points at 144 dpi give 40 pixels. The minus sign asks for that
// character height rather than a cell height, which would include internal leading.
HFONT create_font(double points, UINT dpi, int weight) {
    return ::CreateFontW(-::MulDiv(static_cast<int>(points), static_cast<int>(dpi), 72), 0, 0, 0, weight, FALSE, FALSE,
                         FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
}

}  // namespace

std::unique_ptr<OwnPageWindow> OwnPageWindow::create(HWND parent, const RECT& bounds, std::wstring product,
                                                     std::wstring reason, std::function<void()> on_retry) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!register_class(instance)) return nullptr;
    std::unique_ptr<OwnPageWindow> page(new OwnPageWindow(std::move(product), std::move(reason), std::move(on_retry)));
    // The object's address travels as the creation parameter, and procedure stores it on
    // WM_NCCREATE, before this call returns. The window starts hidden, so it is not seen before
    // its buttons are in place.
    const HWND window = ::CreateWindowExW(0, kClassName, page->reason_.c_str(), WS_CHILD | WS_CLIPCHILDREN, bounds.left,
                                          bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                          nullptr, instance, page.get());
    if (window == nullptr) return nullptr;
    // For a child window the menu argument carries its identifier, which comes back in WM_COMMAND
    // and finds the button in lay_out. The buttons start with no size.
    const struct {
        int id;
        const wchar_t* text;
    } buttons[] = {{kOwnPageRetry, L"Try again"}, {kOwnPageMinimize, L"\u2013"}, {kOwnPageClose, L"\u2715"}};
    for (const auto& button : buttons) {
        ::CreateWindowExW(0, L"BUTTON", button.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                          window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)), instance, nullptr);
    }
    // A WM_SIZE sent during creation found no buttons to place, so they get their first positions
    // here.
    page->lay_out();
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return page;
}

// The user data is cleared first, so the messages DestroyWindow sends go to the default procedure
// and not to an object being destroyed. window_ is already null if the parent took the window
// down.
OwnPageWindow::~OwnPageWindow() {
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

void OwnPageWindow::move_to(const RECT& bounds) {
    if (window_ == nullptr) return;
    ::SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK OwnPageWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<OwnPageWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        created->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<OwnPageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, or after the link is cut, have no object to go to.
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    // The last message a window gets. Forgetting the handle here keeps move_to, lay_out and the
    // destructor from using a dead window; self stays valid for the call below.
    if (message == WM_NCDESTROY) {
        self->window_ = nullptr;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return self->handle_message(window, message, wparam, lparam);
}

LRESULT OwnPageWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Moving, minimising and closing concern the top-level window, as this one is only a child
    // inside it.
    const HWND top = ::GetAncestor(window, GA_ROOT);
    switch (message) {
    case WM_SIZE:
        lay_out();
        return 0;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_LBUTTONDOWN:
        // The strip moves the window, as a title bar would.
        if (GET_Y_LPARAM(lparam) < to_physical(kStripHeight, window_dpi(window))) {
            ::ReleaseCapture();
            ::SendMessageW(top, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            return 0;
        }
        break;
    case WM_COMMAND:
        // The high word holds the notification code and the low word the button's identifier.
        if (HIWORD(wparam) != BN_CLICKED) break;
        switch (LOWORD(wparam)) {
        case kOwnPageRetry:
            // The callback may take this window down with it.
            if (auto retry = on_retry_) retry();
            return 0;
        case kOwnPageMinimize:
            ::ShowWindow(top, SW_MINIMIZE);
            return 0;
        // Posted rather than sent, so the click is finished before the top-level window begins to
        // close.
        case kOwnPageClose:
            ::PostMessageW(top, WM_CLOSE, 0, 0);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void OwnPageWindow::lay_out() {
    if (window_ == nullptr) return;
    RECT client{};
    ::GetClientRect(window_, &client);
    const UINT dpi = window_dpi(window_);
    const int strip = to_physical(kStripHeight, dpi);
    const int strip_button = to_physical(kStripButtonWidth, dpi);
    const int retry_width = to_physical(kRetryWidth, dpi);
    const int retry_height = to_physical(kRetryHeight, dpi);
    // With pixels equal to logical units and a client area of 800 by 600, close starts at x 754,
    // minimise at 708, and retry at 340, 332, just below the reason's band, which ends at 328.
    const struct {
        int id;
        int x, y, width, height;
    } places[] = {
        {kOwnPageClose, client.right - strip_button, 0, strip_button, strip},
        {kOwnPageMinimize, client.right - 2 * strip_button, 0, strip_button, strip},
        {kOwnPageRetry, (client.right - retry_width) / 2, client.bottom / 2 + retry_height, retry_width, retry_height},
    };
    for (const auto& place : places) {
        if (const HWND child = ::GetDlgItem(window_, place.id)) {
            ::SetWindowPos(child, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void OwnPageWindow::paint(HWND window) {
    PAINTSTRUCT paint{};
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
    const HDC context = ::BeginPaint(window, &paint);
    RECT client{};
    ::GetClientRect(window, &client);
    const UINT dpi = window_dpi(window);
    ::SetBkMode(context, TRANSPARENT);
    ::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));
    // The two bands meet at the middle of the window: the product name is centred in the one
    // above, the reason in the one below.
    const struct {
        const std::wstring& text;
        double points;
        int weight;
        int top;
        int bottom;
    } lines[] = {
        {product_, kTitlePoints, FW_SEMIBOLD, client.bottom / 2 - to_physical(64, dpi), client.bottom / 2},
        {reason_, kTextPoints, FW_NORMAL, client.bottom / 2, client.bottom / 2 + to_physical(28, dpi)},
    };
    for (const auto& line : lines) {
        const HFONT font = create_font(line.points, dpi, line.weight);
        // The earlier font is kept to be selected again after drawing, because a font must not be
        // deleted while a device context still holds it.
        const HGDIOBJ before = ::SelectObject(context, font);
        RECT place{client.left, line.top, client.right, line.bottom};
        ::DrawTextW(context, line.text.c_str(), static_cast<int>(line.text.size()), &place,
                    DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        ::SelectObject(context, before);
        ::DeleteObject(font);
    }
    ::EndPaint(window, &paint);
}

}  // namespace vanto::shell::win32
