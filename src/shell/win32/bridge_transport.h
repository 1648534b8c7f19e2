#pragma once

// Page-to-shell calls over the shell's own scheme: a page script POSTs the
// command to vanto-ipc:/<command> with its JSON arguments as the body; the
// request is held (deferred) while the command runs on the system thread
// pool, and answered with its reply. Calls beyond what may run at once wait
// in a queue (see call_queue.h). WebView's members for this are defined in
// bridge_transport.cpp.

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/commands/call_queue.h"

namespace vanto::shell::win32 {

inline constexpr std::wstring_view kIpcSchemeW = L"vanto-ipc";

// The request's header `name`; empty when it has none.
std::string request_header(ICoreWebView2WebResourceRequest* request, const wchar_t* name);

}  // namespace vanto::shell::win32
