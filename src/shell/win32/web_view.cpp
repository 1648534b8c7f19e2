#include "shell/win32/web_view.h"

#include <shlwapi.h>

#include <cstdio>

#include "shell/caller_origin.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/missing_runtime_dialog.h"
#include "shell/win32/page_scripts.h"
#include "shell/win32/utf16.h"
#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::shell::win32 {

namespace {

std::string hresult_text(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Takes over a string WebView2 allocated with CoTaskMemAlloc.
std::string take_string(LPWSTR text) {
    if (text == nullptr) return {};
    auto utf8 = to_utf8(text);
    ::CoTaskMemFree(text);
    return utf8 ? std::move(utf8).value() : std::string();
}

std::wstring wide(std::string_view text) {
    auto converted = to_utf16(text);
    return converted ? std::move(converted).value() : std::wstring();
}

std::string request_header(ICoreWebView2WebResourceRequest* request, const wchar_t* name) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(headers.put())) || !headers) return {};
    BOOL present = FALSE;
    if (FAILED(headers->Contains(name, &present)) || !present) return {};
    LPWSTR value = nullptr;
    if (FAILED(headers->GetHeader(name, &value))) return {};
    return take_string(value);
}

// The body up to the limit; nothing when it is unreadable or too large.
std::optional<std::string> request_body(ICoreWebView2WebResourceRequest* request) {
    ComPtr<IStream> stream;
    if (FAILED(request->get_Content(stream.put())) || !stream) return std::string();
    std::string body;
    char chunk[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT status = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(status)) return std::nullopt;
        body.append(chunk, read);
        if (body.size() > kMaxCallBytes) return std::nullopt;
        if (status == S_FALSE || read == 0) return body;
    }
}

// The command is the path after the leading "/", percent-decoded: UTF-8 without a NUL.
std::optional<std::string> command_of(const web::Url& url) {
    const std::string_view path = url.path();
    if (path.size() < 2 || path[0] != '/') return std::nullopt;
    std::string command = web::percent_decode(path.substr(1));
    if (command.find('\0') != std::string::npos || !web::is_valid_utf8(command)) return std::nullopt;
    return command;
}

struct CallJob {
    std::shared_ptr<const CommandHandler> commands;
    CallerContext caller;
    std::string command;
    std::string args_json;
    std::weak_ptr<NativeWindow> window;
    std::weak_ptr<WebView> view;
    std::uint64_t id = 0;
    std::function<void(std::weak_ptr<WebView>, std::uint64_t, CommandReply)> finish;
};

void CALLBACK run_call(PTP_CALLBACK_INSTANCE, void* context) {
    std::unique_ptr<CallJob> job(static_cast<CallJob*>(context));
    CommandReply reply = (*job->commands)(job->caller, job->command, job->args_json);
    if (auto window = job->window.lock()) {
        (void)window->queue([finish = std::move(job->finish), view = job->view, id = job->id,
                             reply = std::move(reply)](HWND) { finish(view, id, reply); });
    }
}

}  // namespace

std::vector<SchemeRegistration> shell_schemes(const std::string& service_origin) {
    // The service's pages may read the shell's own pages; every frame may
    // reach the bridge, which judges each call by the frame that made it.
    return {
        SchemeRegistration{std::wstring(kAssetSchemeW), {wide(service_origin)}, true, true},
        SchemeRegistration{std::wstring(kIpcSchemeW), {L"*"}, true, true},
    };
}

Result<std::shared_ptr<WebView>> WebView::create(const std::shared_ptr<NativeWindow>& window, WebViewSetup setup) {
    const HWND handle = window->handle();
    if (handle == nullptr) return make_error("the window has been closed");
    if (!setup.environment) return make_error("no web view engine");

    struct Creation {
        bool done = false;
        HRESULT status = S_OK;
        ComPtr<ICoreWebView2Environment> environment;
        ComPtr<ICoreWebView2Controller> controller;
    };
    auto creation = std::make_shared<Creation>();
    const auto fail = [creation](HRESULT status) {
        creation->status = FAILED(status) ? status : E_UNEXPECTED;
        creation->done = true;
    };

    auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [creation, fail](HRESULT status, ICoreWebView2Controller* controller) -> HRESULT {
            if (FAILED(status) || controller == nullptr) {
                fail(status);
                return S_OK;
            }
            creation->controller = ComPtr<ICoreWebView2Controller>::retain(controller);
            creation->done = true;
            return S_OK;
        });
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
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

    // The engine answers through this thread's messages.
    while (!creation->done) {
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

    if (FAILED(creation->status)) {
        if (creation->status == kRuntimeMissing) {
            show_missing_runtime_dialog(handle);
            return make_error("could not find the WebView2 runtime (" + hresult_text(creation->status) + ")");
        }
        return make_error("the web view could not be created (" + hresult_text(creation->status) + ")");
    }

    auto view = std::make_shared<WebView>(std::move(setup));
    view->window_ = window;
    auto attached = view->attach(handle, std::move(creation->environment), std::move(creation->controller));
    if (!attached) {
        view->closing();
        return attached.error();
    }
    window->set_content(view);
    if (view->setup_.url) {
        const HRESULT navigated = view->view_->Navigate(wide(view->setup_.url->href()).c_str());
        if (FAILED(navigated)) {
            view->closing();
            return make_error("the web view could not start loading (" + hresult_text(navigated) + ")");
        }
    }
    return view;
}

WebView::~WebView() { closing(); }

Result<void> WebView::attach(HWND window, ComPtr<ICoreWebView2Environment> environment,
                             ComPtr<ICoreWebView2Controller> controller) {
    environment_ = std::move(environment);
    controller_ = std::move(controller);
    HRESULT status = controller_->get_CoreWebView2(view_.put());
    if (FAILED(status) || !view_) return make_error("the web view is missing (" + hresult_text(status) + ")");
    resized(window, ::IsIconic(window) != FALSE);

    // Page calls are filtered with every request source, so that frames of
    // other origins, at any depth, reach the shell too.
    auto view22 = view_.query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    if (!view22) return make_error("the WebView2 runtime is too old for this shell (ICoreWebView2_22 is missing)");

    std::weak_ptr<WebView> weak = weak_from_this();
    status = view_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                auto self = weak.lock();
                return self ? self->on_navigation_starting(args) : S_OK;
            })
            .get(),
        &navigation_token_);
    if (FAILED(status)) return make_error("cannot watch navigations (" + hresult_text(status) + ")");

    status = view_->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                auto self = weak.lock();
                if (!self) {
                    (void)args->put_Handled(TRUE);
                    return S_OK;
                }
                return self->on_new_window(args);
            })
            .get(),
        &new_window_token_);
    if (FAILED(status)) return make_error("cannot watch new-window requests (" + hresult_text(status) + ")");

    status = view_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                auto self = weak.lock();
                return self ? self->on_resource_requested(args) : S_OK;
            })
            .get(),
        &resource_token_);
    if (FAILED(status)) return make_error("cannot serve the shell's schemes (" + hresult_text(status) + ")");
    for (const std::wstring_view scheme : {kAssetSchemeW, kIpcSchemeW}) {
        const std::wstring filter = std::wstring(scheme) + L":*";
        status = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (FAILED(status)) return make_error("cannot serve the shell's schemes (" + hresult_text(status) + ")");
    }

    commands_ = std::make_shared<const CommandHandler>(setup_.commands);
    const std::wstring script = wide(window_document_script(setup_.page_script));
    status = view_->AddScriptToExecuteOnDocumentCreated(
        script.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
                            .get());
    if (FAILED(status)) return make_error("cannot add the page script (" + hresult_text(status) + ")");
    return success();
}

void WebView::resized(HWND window, bool minimized) {
    if (!controller_) return;
    // A minimized window shows nothing: the web view stops rendering meanwhile.
    (void)controller_->put_IsVisible(minimized ? FALSE : TRUE);
    if (minimized) return;
    RECT client{};
    ::GetClientRect(window, &client);
    (void)controller_->put_Bounds(client);
}

void WebView::moved() {
    if (controller_) (void)controller_->NotifyParentWindowPositionChanged();
}

void WebView::focused() {
    if (controller_) (void)controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::eval(const std::string& script) {
    if (!view_) return;
    (void)view_->ExecuteScript(wide(script).c_str(),
                               make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                   IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                   [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
                                   .get());
}

void WebView::closing() {
    pending_calls_.clear();
    if (view_) {
        (void)view_->remove_NavigationStarting(navigation_token_);
        (void)view_->remove_NewWindowRequested(new_window_token_);
        (void)view_->remove_WebResourceRequested(resource_token_);
        view_.reset();
    }
    if (controller_) {
        (void)controller_->Close();
        controller_.reset();
    }
    environment_.reset();
}

HRESULT WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
    auto url = web::parse_url(take_string(uri));
    // What the shell cannot read does not load.
    if (!url) return args->put_Cancel(TRUE);
    if (!setup_.on_navigation) return S_OK;
    if (setup_.on_navigation(*url) == NavigationDecision::deny) return args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT WebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Handled with no window given: the engine opens nothing.
    (void)args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return S_OK;
    auto url = web::parse_url(take_string(uri));
    if (!url || !setup_.on_new_window) return S_OK;
    NewWindowFeatures features;
    ICoreWebView2WindowFeatures* window_features = nullptr;
    if (SUCCEEDED(args->get_WindowFeatures(&window_features)) && window_features != nullptr) {
        features.platform_handles = std::shared_ptr<void>(
            window_features, [](void* held) { static_cast<ICoreWebView2WindowFeatures*>(held)->Release(); });
    }
    (void)setup_.on_new_window(*url, std::move(features));
    return S_OK;
}

HRESULT WebView::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
    LPWSTR uri = nullptr;
    if (FAILED(request->get_Uri(&uri))) return S_OK;
    auto url = web::parse_url(take_string(uri));
    if (!url) return S_OK;
    const std::string_view scheme = url->scheme();
    if (scheme == "vanto-asset") {
        serve_asset(args, request.get(), *url);
    } else if (scheme == "vanto-ipc") {
        serve_call(args, request.get(), *url);
    }
    return S_OK;
}

void WebView::serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                          const web::Url& url) {
    // The service's own pages may read the fallback page; no other site may.
    const std::string origin = request_header(request, L"Origin");
    const std::string allowed = origin == setup_.service_origin ? origin : std::string();
    if (setup_.assets == nullptr) return respond(args, 404, "text/plain; charset=utf-8", "no assets", allowed);
    auto page = config::lookup_asset(*setup_.assets, url.path());
    if (!page) return respond(args, 404, "text/plain; charset=utf-8", page.error().message, allowed);
    respond(args, 200, "text/html", *page, allowed);
}

void WebView::serve_call(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                         const web::Url& url) {
    const std::string origin = request_header(request, L"Origin");
    LPWSTR method_text = nullptr;
    const std::string method = SUCCEEDED(request->get_Method(&method_text)) ? take_string(method_text) : std::string();
    // Only a POST made by page script carries an Origin the engine vouches
    // for; a plain load of this scheme (a frame, an image) carries none.
    if (method != "POST" || origin.empty()) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge takes POST requests from page script only",
                       origin);
    }
    auto command = command_of(url);
    if (!command) return respond(args, 400, "text/plain; charset=utf-8", "malformed bridge call", origin);
    auto body = request_body(request);
    if (!body) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge call is unreadable or too large", origin);
    }

    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge call was lost", origin);
    }
    const std::uint64_t id = next_call_++;
    pending_calls_.emplace(id, PendingCall{ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args),
                                           std::move(deferral), origin});

    auto job = std::make_unique<CallJob>();
    job->commands = commands_;
    job->caller = caller_for_origin(origin, setup_.label);
    job->command = std::move(*command);
    job->args_json = std::move(*body);
    job->window = window_;
    job->view = weak_from_this();
    job->id = id;
    job->finish = [](std::weak_ptr<WebView> view, std::uint64_t call, CommandReply reply) {
        if (auto self = view.lock()) self->finish_call(call, reply);
    };
    if (::TrySubmitThreadpoolCallback(&run_call, job.get(), nullptr)) {
        (void)job.release();
        return;
    }
    finish_call(id, CommandReply{false, "the bridge call could not be started"});
}

void WebView::finish_call(std::uint64_t id, const CommandReply& reply) {
    auto found = pending_calls_.find(id);
    if (found == pending_calls_.end()) return;
    PendingCall call = std::move(found->second);
    pending_calls_.erase(found);
    if (reply.ok) {
        respond(call.args.get(), 200, "application/json", reply.json, call.origin);
    } else {
        respond(call.args.get(), 400, "text/plain; charset=utf-8", reply.json, call.origin);
    }
    (void)call.deferral->Complete();
}

void WebView::respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, std::string_view content_type,
                      std::string_view body, const std::string& allowed_origin) {
    if (!environment_) return;
    ComPtr<IStream> content = ComPtr<IStream>::adopt(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    std::string headers = "Content-Type: " + std::string(content_type);
    if (!allowed_origin.empty()) {
        // The frame that called may read the answer, and no other.
        headers += "\r\nAccess-Control-Allow-Origin: " + allowed_origin + "\r\nVary: Origin";
    }
    const wchar_t* reason = status == 200 ? L"OK" : status == 404 ? L"Not Found" : L"Bad Request";
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment_->CreateWebResourceResponse(content.get(), status, reason, wide(headers).c_str(),
                                                       response.put())) ||
        !response) {
        return;
    }
    (void)args->put_Response(response.get());
}

}  // namespace vanto::shell::win32
