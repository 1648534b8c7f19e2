#pragma once

// The engine's settings that make the web view an application's rather than
// a browser's: no status bubble with link targets, no swiping back and
// forth through the history, no browser features on keys unless the window
// lets one through (see keys.h), the engine's zoom control kept so that
// Ctrl with the wheel zooms (the shell keeps the level, see web_view), and
// the developer tools only in a build for the service's developers.

#include <windows.h>

#include <WebView2.h>

#include "web/result.h"

namespace vanto::shell::win32 {

Result<void> apply_desktop_settings(ICoreWebView2* view, bool developer_tools);

}  // namespace vanto::shell::win32
