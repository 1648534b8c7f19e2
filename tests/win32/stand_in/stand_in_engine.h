#pragma once

// A stand-in WebView2 engine for the Win32 shell's tests: COM objects that
// implement the real WebView2.h interfaces the shell uses, behaving as
// Microsoft's documentation says the engine does (completion handlers run
// later, on the thread that started the call; NavigationStarting before a
// navigation begins, cancelled by Cancel; NewWindowRequested handled with no
// new window opens none; a deferred web resource request waits for Complete).
// The test drives the "page" side through it and reads what the shell did.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/webview_environment.h"

namespace vanto::test::stand_in {

using shell::win32::ComPtr;

struct Scheme {
    std::wstring name;
    std::vector<std::wstring> allowed_origins;
    bool treat_as_secure = false;
    bool has_authority = false;
};

struct Filter {
    std::wstring uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources;
};

struct Response {
    bool answered = false;
    int status = 0;
    std::wstring headers;
    std::string body;
};

struct ExecutedScript {
    std::wstring text;
    DWORD thread = 0;
};

// What the shell asked of the engine, and the handlers it installed.
struct EngineRecord {
    // Environment creation.
    int environments_created = 0;
    std::wstring user_data_folder;
    std::wstring additional_arguments;
    std::vector<Scheme> schemes;
    // Controller.
    HWND parent = nullptr;
    RECT bounds{};
    bool visible = true;
    int focus_moves = 0;
    bool closed = false;
    // Web view.
    std::vector<std::wstring> document_scripts;
    std::vector<Filter> filters;
    std::vector<std::wstring> navigations;  // Navigate calls
    std::wstring current_page;              // the last navigation that went ahead
    std::vector<ExecutedScript> executed;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation_starting;
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
};

class Engine {
public:
    // `failure`, when set, is what environment creation answers.
    explicit Engine(std::optional<HRESULT> failure = std::nullopt);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    shell::win32::EnvironmentFactory factory();
    EngineRecord& record() { return *record_; }

    // A navigation of the top-level document begins (a link, script, a
    // redirect). True when the shell let it go ahead.
    bool begin_navigation(const std::wstring& uri);
    // The page asks for a new window. True when the request was handled.
    bool request_new_window(const std::wstring& uri);
    // A request the filters catch, as the engine reports it; waits (handling
    // messages) for a deferred answer.
    Response request(const std::wstring& uri, const std::wstring& method, const std::optional<std::wstring>& origin,
                     const std::string& body = {});

private:
    std::shared_ptr<EngineRecord> record_;
    std::optional<HRESULT> failure_;
    ComPtr<ICoreWebView2Environment> environment_;
};

}  // namespace vanto::test::stand_in
