#include "shell/win32/full_screen.h"

#include <utility>

#include "shell/win32/com_handler.h"
#include "shell/win32/main_window.h"
#include "shell/win32/utf16.h"
#include "web/url.h"

namespace vanto::shell::win32 {

// Walks down from the top document while the full-screen element is itself a frame. If the top
// document put an IFRAME full screen, the inner document has no such element and the answer is
// 'top'; if a button inside a readable IFRAME did it, the answer is 'service'. An unreadable frame
// ends the walk with 'other'.
const wchar_t kFullScreenOwnerScript[] = LR"((() => {
  let element = document.fullscreenElement;
  if (!element) return 'none';
  let owner = 'top';
  while (element.tagName === 'IFRAME' || element.tagName === 'FRAME') {
    let inner = null;
    try { inner = element.contentDocument; } catch (error) { inner = null; }
    if (!inner) return 'other';
    if (!inner.fullscreenElement) return owner;
    owner = 'service';
    element = inner.fullscreenElement;
  }
  return owner;
})())";

// ExecuteScript returns its result as JSON, so the quotes are part of the text compared. Under the
// service's document, "other" and the null that stands for a failed script both end as
// delegated_frame.
std::optional<Requester> full_screen_requester(std::wstring_view owner_json, bool top_is_service) noexcept {
    if (owner_json == L"\"none\"") return std::nullopt;
    // Nothing at the top but the service's document holds anything of its own.
    if (!top_is_service) return Requester::other_frame;
    if (owner_json == L"\"top\"") return Requester::service_top_level;
    if (owner_json == L"\"service\"") return Requester::service_frame;
    // The engine lets a frame of another origin fill the screen only where the page's allow attribute handed it
    // on; an answer the script never gives is no document of the service's either.
    return Requester::delegated_frame;
}

HRESULT FullScreen::watch(ICoreWebView2* view, std::weak_ptr<MainWindow> window) {
    unwatch();
    window_ = std::move(window);
    view_ = ComPtr<ICoreWebView2>::retain(view);
    std::weak_ptr<FullScreen> weak = weak_from_this();
    return view->add_ContainsFullScreenElementChanged(
        make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                     IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
            [weak](ICoreWebView2*, IUnknown*) -> HRESULT {
                if (auto self = weak.lock()) self->changed();
                return S_OK;
            })
            .get(),
        &token_);
}

// Restores the window first, even when no view is held. Clearing `view_` also makes a script
// answer that arrives later return at once from decided.
void FullScreen::unwatch() {
    leave();
    if (!view_) return;
    (void)view_->remove_ContainsFullScreenElementChanged(token_);
    view_.reset();
}

void FullScreen::changed() {
    if (!view_) return;
    BOOL contains = FALSE;
    if (FAILED(view_->get_ContainsFullScreenElement(&contains)) || contains == FALSE) {
        leave();
        return;
    }
    std::weak_ptr<FullScreen> weak = weak_from_this();
    const HRESULT asked = view_->ExecuteScript(
        kFullScreenOwnerScript,
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
            [weak](HRESULT status, LPCWSTR result) -> HRESULT {
                auto self = weak.lock();
                if (!self) return S_OK;
                self->decided(SUCCEEDED(status) && result != nullptr ? result : L"null");
                return S_OK;
            })
            .get());
    if (FAILED(asked)) decided(L"null");
}

void FullScreen::decided(std::wstring_view owner_json) {
    if (!view_) return;
    // The element may have left meanwhile.
    BOOL contains = FALSE;
    if (FAILED(view_->get_ContainsFullScreenElement(&contains)) || contains == FALSE) return;
    LPWSTR source = nullptr;
    bool top_is_service = false;
    if (SUCCEEDED(view_->get_Source(&source)) && source != nullptr) {
        const auto narrow = to_utf8(source);
        ::CoTaskMemFree(source);
        top_is_service = narrow && service_.may_grant_url(*narrow);
    }
    const auto requester = full_screen_requester(owner_json, top_is_service);
    if (!requester) return;
    // The engine itself lets an element fill the screen only on the user's press.
    if (decide_permission(CapabilityKind::fullscreen, *requester, true) == PermissionRule::allow) {
        if (auto window = window_.lock(); window && window->handle() != nullptr) enter(*window);
        return;
    }
    (void)view_->ExecuteScript(
        L"document.exitFullscreen().catch(() => {})",
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
            [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
            .get());
}

void FullScreen::enter(MainWindow& main_window) {
    const HWND window = main_window.handle();
    if (saved_) return;
    Saved saved;
    saved.style = ::GetWindowLongPtrW(window, GWL_STYLE);
    saved.placement.length = sizeof saved.placement;
    if (!::GetWindowPlacement(window, &saved.placement)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    saved_ = saved;
    saved_window_ = window;
    // Before the style changes: what the window goes through now is not its own place.
    main_window.set_full_screen(true);
    // No frame, no sizing border and not maximized: the client area is the whole monitor.
    ::SetWindowLongPtrW(window, GWL_STYLE, (saved.style & ~(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE)) | WS_POPUP);
    const RECT& area = monitor.rcMonitor;
    ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void FullScreen::leave() {
    if (!saved_) return;
    const Saved saved = *saved_;
    saved_.reset();
    const HWND window = std::exchange(saved_window_, nullptr);
    if (!::IsWindow(window)) return;
    // Before the placement comes back, so that the keeper sees the window's own.
    if (auto main_window = window_.lock(); main_window && main_window->handle() == window) {
        main_window->set_full_screen(false);
    }
    ::SetWindowLongPtrW(window, GWL_STYLE, saved.style);
    ::SetWindowPlacement(window, &saved.placement);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace vanto::shell::win32
