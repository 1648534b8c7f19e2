// How a window's web view comes to be: the system it asks, the environment
// with the shell's schemes, the controller, the page scripts and the page
// session, then the first page.

#include <shlobj.h>

#include <utility>

#include "shell/contract/developer_tools.h"
#include "shell/win32/asset_scheme.h"
#include "shell/win32/bridge_transport.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/missing_runtime_dialog.h"
#include "shell/win32/os_error.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

namespace {

// Handles this thread's messages, through which the engine answers, until
// `done` says so.
Result<void> handle_messages_until(const std::function<bool()>& done) {
    while (!done()) {
        MSG message;
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return make_error("the event loop ended while the web view was being created");
        }
        if (got == -1) return make_error("the event loop failed while the web view was being created");
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return success();
}

// What the engine has answered so far.
struct Creation {
    bool done = false;
    HRESULT status = S_OK;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
};

// The engine's environment and a controller for the window, made as the
// engine answers; the thread's messages are handled meanwhile.
Result<std::shared_ptr<Creation>> make_engine(HWND handle, const WebViewSetup& setup) {
    auto creation = std::make_shared<Creation>();
    const auto fail = [creation](HRESULT status) {
        creation->status = FAILED(status) ? status : E_UNEXPECTED;
        creation->done = true;
    };

    auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [creation, fail](HRESULT status, ICoreWebView2Controller* controller) -> HRESULT {
            if (FAILED(status) || controller == nullptr) {
                fail(status);
                return S_OK;
            }
            creation->controller = ComPtr<ICoreWebView2Controller>::retain(controller);
            creation->done = true;
            return S_OK;
        });
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                       IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [creation, fail, handle, on_controller](HRESULT status, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(status) || environment == nullptr) {
                fail(status);
                return S_OK;
            }
            creation->environment = ComPtr<ICoreWebView2Environment>::retain(environment);
            const HRESULT started = environment->CreateCoreWebView2Controller(handle, on_controller.get());
            if (FAILED(started)) fail(started);
            return S_OK;
        });

    auto options = make_environment_options(shell_schemes(setup.service_origin));
    const HRESULT started =
        setup.environment(setup.user_data_folder.c_str(), options.get(), on_environment.get());
    if (FAILED(started)) fail(started);

    if (auto waited = handle_messages_until([&] { return creation->done; }); !waited) return waited.error();
    return creation;
}

}  // namespace

WebViewSystem system_web_view() {
    WebViewSystem system;
    system.now = [] { return std::chrono::milliseconds(::GetTickCount64()); };
    system.show_dialog = &show_script_dialog;
    system.ask_permission = &show_permission_prompt;
    system.taskbar = &system_taskbar_list;
    system.ask_unresponsive = &ask_about_unresponsive_page;
    system.downloads_folder = []() -> std::optional<std::wstring> {
        PWSTR found = nullptr;
        const HRESULT status = ::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &found);
        std::optional<std::wstring> folder;
        if (SUCCEEDED(status) && found != nullptr) folder = std::wstring(found);
        ::CoTaskMemFree(found);
        return folder;
    };
    return system;
}

std::vector<SchemeRegistration> shell_schemes(const std::string& service_origin) {
    // The service's pages may read the shell's own pages; every frame may
    // reach the bridge, which judges each call by the frame that made it.
    return {
        SchemeRegistration{std::wstring(kAssetSchemeW), {wide(service_origin)}, true, true},
        SchemeRegistration{std::wstring(kIpcSchemeW), {L"*"}, true, true},
    };
}

Result<std::shared_ptr<WebView>> WebView::create(const std::shared_ptr<MainWindow>& window, WebViewSetup setup) {
    const HWND handle = window->handle();
    if (handle == nullptr) return make_error("the window has been closed");
    if (!setup.environment) return make_error("no web view engine");

    auto made = make_engine(handle, setup);
    if (!made) return made.error();
    const std::shared_ptr<Creation> creation = std::move(made).value();
    if (FAILED(creation->status)) {
        if (creation->status == kRuntimeMissing) {
            show_missing_runtime_dialog(handle);
            if (setup.failure_shown) setup.failure_shown();
            return make_error("could not find the WebView2 runtime (" + hresult_text(creation->status) + ")");
        }
        return make_error("the web view could not be created (" + hresult_text(creation->status) + ")");
    }

    auto service = ServiceIdentity::of_origin(setup.service_origin);
    if (!service) return make_error("the service's origin is no https origin: " + setup.service_origin);
    auto view = std::make_shared<WebView>(std::move(setup));
    view->full_screen_ = std::make_shared<FullScreen>(*service);
    view->session_ = std::make_unique<PageSession>(*view->engine_, view->session_setup(std::move(*service)));
    view->window_ = window;
    view->environment_ = std::move(creation->environment);
    auto attached = view->attach(handle, std::move(creation->controller));
    if (!attached) {
        view->closing();
        return attached.error();
    }
    window->set_content(view);
    // The engine applies page scripts asynchronously; a document created
    // before one has reported would go without it (the bridge missing on the
    // first page), so nothing loads until every one has.
    struct Scripts {
        bool done = false;
        Result<void> outcome;
    };
    auto scripts = std::make_shared<Scripts>();
    view->add_page_scripts([scripts](Result<void> outcome) {
        scripts->outcome = std::move(outcome);
        scripts->done = true;
    });
    auto waited = handle_messages_until([&] { return scripts->done; });
    if (waited && !scripts->outcome) waited = scripts->outcome.error();
    if (!waited) {
        view->closing();
        return waited.error();
    }
    if (view->setup_.url) {
        const HRESULT navigated = view->view_->Navigate(wide(view->setup_.url->href()).c_str());
        if (FAILED(navigated)) {
            view->closing();
            return make_error("the web view could not start loading (" + hresult_text(navigated) + ")");
        }
    }
    return view;
}

SessionSetup WebView::session_setup(ServiceIdentity service) const {
    std::optional<std::string> first;
    if (setup_.url) first = std::string(setup_.url->href());
    // Every window of this shell shows the service's pages.
    return SessionSetup{std::move(service), setup_.title, std::move(first), true, setup_.on_navigation,
                        setup_.on_new_window};
}

}  // namespace vanto::shell::win32
