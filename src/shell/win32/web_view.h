#pragma once

// The WebView2 web view that fills a window of the Windows shell: it follows
// the window's size, visibility and focus, puts the window's hooks on the
// engine's navigation and new-window events, serves the shell's own asset
// origin and carries page-to-shell calls. Every COM call happens on the
// window's thread; page commands run on the system thread pool.

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/asset_table.h"
#include "shell/caller_origin.h"
#include "shell/platform.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/native_window.h"
#include "shell/win32/webview_environment.h"
#include "shell/window.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// The shell's own schemes: its asset origin, and the bridge's transport.
inline constexpr std::wstring_view kAssetSchemeW = L"vanto-asset";
inline constexpr std::wstring_view kIpcSchemeW = L"vanto-ipc";
// A page call carries a command name and a small JSON object; anything larger is refused unread.
inline constexpr std::size_t kMaxCallBytes = 1 << 20;

struct WebViewSetup {
    std::string label;
    std::optional<web::Url> url;
    std::string page_script;
    NavigationHook on_navigation;
    NewWindowHook on_new_window;
    std::wstring user_data_folder;
    std::string service_origin;
    const config::AssetTable* assets = nullptr;
    CommandHandler commands;
    EnvironmentFactory environment;
};

// The custom schemes the environment is created with.
std::vector<SchemeRegistration> shell_schemes(const std::string& service_origin);

class WebView final : public WindowContent, public std::enable_shared_from_this<WebView> {
public:
    // Window thread. Creates the environment, the controller and the web view
    // for `window`, handling the thread's messages until they exist or fail,
    // then starts loading the setup's URL. With no runtime installed it shows
    // the missing-runtime dialog before it fails.
    static Result<std::shared_ptr<WebView>> create(const std::shared_ptr<NativeWindow>& window, WebViewSetup setup);

    explicit WebView(WebViewSetup setup) : setup_(std::move(setup)) {}
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void resized(HWND window, bool minimized) override;
    void moved() override;
    void focused() override;
    void eval(const std::string& script) override;
    void closing() override;

private:
    struct PendingCall {
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
        std::string origin;
    };

    Result<void> attach(HWND window, ComPtr<ICoreWebView2Environment> environment,
                        ComPtr<ICoreWebView2Controller> controller);
    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
    void serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                     const web::Url& url);
    void serve_call(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                    const web::Url& url);
    void finish_call(std::uint64_t id, const CommandReply& reply);
    void respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, std::string_view content_type,
                 std::string_view body, const std::string& allowed_origin);

    WebViewSetup setup_;
    std::weak_ptr<NativeWindow> window_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    EventRegistrationToken navigation_token_{};
    EventRegistrationToken new_window_token_{};
    EventRegistrationToken resource_token_{};
    std::shared_ptr<const CommandHandler> commands_;
    std::uint64_t next_call_ = 1;
    std::map<std::uint64_t, PendingCall> pending_calls_;
};

}  // namespace vanto::shell::win32
