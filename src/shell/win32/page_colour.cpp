/*
 * Paints the window's top band in the colour the loaded page shows. Once a view is watched, each
 * DOMContentLoaded runs a script in the page; its JSON answer is parsed, turned into a colour and
 * handed to the window, or the band's colour is cleared when there is none. The steps are
 * asynchronous, so the callbacks hold the object weakly and do nothing once it has gone. The
 * object must therefore be owned by a shared_ptr before watching starts.
 */
#include "shell/win32/page_colour.h"

#include <optional>
#include <string>

#include "shell/rules/page_colour.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/main_window.h"
#include "shell/win32/utf16.h"
#include "web/json_reader.h"

namespace vanto::shell::win32 {

// The computed colour of a probe element normalises whatever CSS colour the
// page wrote; a theme-color for another colour scheme (its media) does not count.
const wchar_t kPageColourScript[] = LR"((() => {
  const computed = (value) => {
    const probe = document.createElement('i');
    probe.style.color = value;
    if (!probe.style.color) return '';
    document.documentElement.appendChild(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  };
  for (const meta of document.querySelectorAll('meta[name="theme-color" i]')) {
    if (meta.media && !matchMedia(meta.media).matches) continue;
    const colour = computed(meta.content);
    if (colour) return colour;
  }
  for (const element of [document.body, document.documentElement]) {
    if (!element) continue;
    const colour = getComputedStyle(element).backgroundColor;
    if (colour && colour !== 'rgba(0, 0, 0, 0)') return colour;
  }
  return '';
})())";

HRESULT PageColour::watch(ICoreWebView2* view, std::weak_ptr<MainWindow> window) {
    // Any earlier registration goes first: token_ and view_ hold one each, and overwriting them
    // would leave the old handler in place with no way to remove it.
    unwatch();
    window_ = std::move(window);
    view_ = ComPtr<ICoreWebView2>::retain(view).query<ICoreWebView2_2>(IID_ICoreWebView2_2);
    // A runtime without the event leaves the band in the window's own colour.
    if (!view_) return S_OK;
    std::weak_ptr<PageColour> weak = weak_from_this();
    return view_->add_DOMContentLoaded(
        make_handler<ICoreWebView2DOMContentLoadedEventHandler, IID_ICoreWebView2DOMContentLoadedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2DOMContentLoadedEventArgs*) -> HRESULT {
                if (auto self = weak.lock()) self->loaded();
                return S_OK;
            })
            .get(),
        &token_);
}

void PageColour::unwatch() {
    // A null view_ means nothing is watched, so a second call, or the one watch makes on a fresh
    // object, does nothing.
    if (!view_) return;
    (void)view_->remove_DOMContentLoaded(token_);
    view_.reset();
}

void PageColour::loaded() {
    if (!view_) return;
    std::weak_ptr<PageColour> weak = weak_from_this();
    (void)view_->ExecuteScript(
        kPageColourScript,
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
            [weak](HRESULT status, LPCWSTR result) -> HRESULT {
                // A failed script is passed on as the JSON null, which parses but is not a string,
                // so it ends like a page without a colour: the band returns to the window's own.
                if (auto self = weak.lock()) self->answered(SUCCEEDED(status) && result != nullptr ? result : L"null");
                return S_OK;
            })
            .get());
}

void PageColour::answered(std::wstring_view colour_json) {
    const auto window = window_.lock();
    if (!window) return;
    std::optional<Rgb> colour;
    if (auto text = to_utf8(std::wstring(colour_json))) {
        if (auto value = web::parse_json(*text); value && value->kind == web::JsonKind::string) {
            colour = shown_colour(value->text);
        }
    }
    // None of its own: the engine's white canvas shows, and the window's colour is that.
    window->set_band_colour(colour ? std::optional<COLORREF>(RGB(colour->red, colour->green, colour->blue))
                                   : std::nullopt);
}

}  // namespace vanto::shell::win32
