#pragma once

// The task dialog shown when no WebView2 runtime is available to this user.

#include <windows.h>

#include <string_view>

namespace vanto::shell::win32 {

inline constexpr std::wstring_view kRuntimeDownloadPage =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Shows the dialog, owned by `owner` (may be null), and returns once the user
// has closed it. Its link opens the runtime's download page in the default browser.
void show_missing_runtime_dialog(HWND owner);

}  // namespace vanto::shell::win32
