#pragma once

// Where the window shell obtains its WebView2 environment, and the options it
// asks for. This is the one seam between the shell and the engine: the shell
// ships with the installed runtime behind it, and its tests put a stand-in
// engine there.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

// Starts creating an environment whose data lives in `user_data_folder`;
// `done` is called on this thread with the outcome. A failing result means
// `done` will not be called.
using EnvironmentFactory = std::function<HRESULT(const wchar_t* user_data_folder,
                                                 ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// The WebView2 runtime installed on this machine, found by Microsoft's own
// search (policy, then per-machine and per-user installs, then channels).
EnvironmentFactory installed_runtime();

// What the loader answers when it finds no runtime at all.
inline constexpr HRESULT kRuntimeMissing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

struct SchemeRegistration {
    std::wstring scheme;
    std::vector<std::wstring> allowed_origins;
    bool treat_as_secure = true;
    bool has_authority = true;
};

// The environment options: no extra browser arguments, no language override,
// the runtime version this SDK was built for, and the given custom schemes.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::vector<SchemeRegistration>& schemes);

}  // namespace vanto::shell::win32
