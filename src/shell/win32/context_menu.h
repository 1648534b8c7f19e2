#pragma once

// The window's context menu made from the engine's. WebView2 hands over its
// menu before showing it (ContextMenuRequested); the engine's items the
// window offers are kept, known by their unlocalized names (they come in the
// user's language, with the spelling suggestions), the rest are removed, and
// the one item the engine has no equal for, "Open link in browser", is added.
// A menu with nothing left is not shown at all. A page that takes the
// contextmenu event for a menu of its own raises no request.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/rules/context_menu.h"
#include "shell/win32/downloads.h"

namespace vanto::shell::win32 {

inline constexpr std::wstring_view kOpenLinkInBrowserLabel = L"Open link in browser";

// What the engine's item named `name` is, when the window offers its like.
std::optional<MenuItem> menu_item_named(std::wstring_view name);

struct ContextMenuChoices {
    // The user chose to open `url` in the default browser.
    std::function<void(const std::string& url)> open_in_browser;
    // The engine offered to save the image at `url`: a download of it is the user's own choice.
    std::function<void(const std::string& url)> offer_image_save;
};

// The folder the user chose for a download of `uri` in the engine's own Save
// As dialog: the engine's "Save image as" opens it before the shell hears of
// the download (WebView2Feedback #2581), which then comes with the chosen
// path as `engine_path`. Nothing for a download no such menu `offered`.
std::optional<std::wstring> folder_the_user_chose(bool offered, const std::string& engine_path);

// Reshapes the engine's menu in `args`; `environment` makes the window's own items.
HRESULT shape_context_menu(ICoreWebView2Environment* environment, ICoreWebView2ContextMenuRequestedEventArgs* args,
                           bool developer_tools, const ContextMenuChoices& choices);

}  // namespace vanto::shell::win32
