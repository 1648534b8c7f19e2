/*
 * Answers calls that page script makes through intercepted web requests. serve_call checks a
 * request, parks its event args and deferral in pending_calls_ under a fresh id, and submits a
 * CallJob that is started, left waiting or refused. run_call executes the command on a pool thread
 * and queues the reply to the window, where finish_call answers the parked request and starts the
 * next waiting job. The pool thread never touches the view or the request: it carries only a weak
 * pointer and the id.
 */
#include "shell/win32/bridge_transport.h"

#include <shlwapi.h>

#include <utility>

#include "shell/commands/caller_origin.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"
#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::shell::win32 {

// Every failure along the way also yields an empty string, so callers cannot tell a missing header
// from an unreadable one.
std::string request_header(ICoreWebView2WebResourceRequest* request, const wchar_t* name) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(headers.put())) || !headers) return {};
    BOOL present = FALSE;
    if (FAILED(headers->Contains(name, &present)) || !present) return {};
    LPWSTR value = nullptr;
    if (FAILED(headers->GetHeader(name, &value))) return {};
    return take_string(value);
}

namespace {

// The body up to the limit; nothing when it is unreadable or too large.
std::optional<std::string> request_body(ICoreWebView2WebResourceRequest* request) {
    ComPtr<IStream> stream;
    // A request without a content stream counts as an empty body, not as an error.
    if (FAILED(request->get_Content(stream.put())) || !stream) return std::string();
    std::string body;
    char chunk[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT status = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(status)) return std::nullopt;
        body.append(chunk, read);
        // Tested after each chunk is appended, so the buffer can pass the limit by at most 16384
        // bytes before the call is dropped; a body of exactly kMaxCallBytes passes.
        if (body.size() > kMaxCallBytes) return std::nullopt;
        // S_FALSE marks a short read at the end of the stream; its bytes are already in the body
        // by now.
        if (status == S_FALSE || read == 0) return body;
    }
}

// The command is the path after the leading "/", percent-decoded: UTF-8 without a NUL.
std::optional<std::string> command_of(const web::Url& url) {
    const std::string_view path = url.path();
    // A bare "/" names no command and is refused; "/save%20all" gives "save all".
    if (path.size() < 2 || path[0] != '/') return std::nullopt;
    std::string command = web::percent_decode(path.substr(1));
    // Checked after decoding, so that a NUL written as %00 is caught too.
    if (command.find('\0') != std::string::npos || !web::is_valid_utf8(command)) return std::nullopt;
    return command;
}

// Takes back the ownership start_calls released, so the job is freed on return. If the window is
// gone by then, the reply is dropped.
void CALLBACK run_call(PTP_CALLBACK_INSTANCE, void* context) {
    std::unique_ptr<WebView::CallJob> job(static_cast<WebView::CallJob*>(context));
    CommandReply reply = (*job->commands)(job->caller, job->command, job->args_json);
    if (auto window = job->window.lock()) {
        (void)window->queue([finish = std::move(job->finish), view = job->view, id = job->id,
                             reply = std::move(reply)](HWND) { finish(view, id, reply); });
    }
}

}  // namespace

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

    // The deferral keeps the request open after this event handler returns. Failures up to here
    // are answered at once, within the event.
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge call was lost", origin);
    }
    const std::uint64_t id = next_call_++;
    // Stored before admission, because a refusal or a failed start also finds the request by its
    // id. The args get a reference of their own since they are used after the handler returns.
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
    // The size counted is command plus arguments: "save" with {"a":1} is 4 + 7 = 11 bytes.
    switch (admit_call(calls_, job, job->command.size() + job->args_json.size())) {
    case CallAdmission::serve:
        return start_calls(std::move(job));
    case CallAdmission::wait:
        return;
    // Answered through answer_call rather than finish_call, so a call that was never admitted does
    // not start a waiting one.
    case CallAdmission::refuse:
        (void)answer_call(id, CommandReply{false, std::string(kTooManyCalls)});
        return;
    }
}

void WebView::start_calls(std::unique_ptr<CallJob> job) {
    while (job) {
        // Once submitted, the job belongs to run_call, which may already have deleted it; release
        // only gives up the pointer without touching it.
        if (::TrySubmitThreadpoolCallback(&run_call, job.get(), nullptr)) {
            (void)job.release();
            return;
        }
        // Copied out because the job is freed before the answer is sent.
        const std::uint64_t id = job->id;
        job.reset();
        (void)answer_call(id, CommandReply{false, "the bridge call could not be started"});
        // A call that could not start gives its place to the next waiting one, which the loop then
        // tries in turn, so a failed submission does not stall the queue.
        auto next = shell::finish_call(calls_);
        job = next ? std::move(*next) : nullptr;
    }
}

void WebView::finish_call(std::uint64_t id, const CommandReply& reply) {
    // A call the closing window dropped took its place in the queue with it.
    if (!answer_call(id, reply)) return;
    if (auto next = shell::finish_call(calls_)) start_calls(std::move(*next));
}

bool WebView::answer_call(std::uint64_t id, const CommandReply& reply) {
    auto found = pending_calls_.find(id);
    if (found == pending_calls_.end()) return false;
    // Moved out and erased before responding, so a second answer for the same id finds nothing and
    // returns false.
    PendingCall call = std::move(found->second);
    pending_calls_.erase(found);
    // The response is set before the deferral completes, as completion lets the engine go on with
    // whatever response it has. For a failed reply, the json field carries the error text.
    if (reply.ok) {
        respond(call.args.get(), 200, "application/json", reply.json, call.origin);
    } else {
        respond(call.args.get(), 400, "text/plain; charset=utf-8", reply.json, call.origin);
    }
    (void)call.deferral->Complete();
    return true;
}

void WebView::respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, std::string_view content_type,
                      std::string_view body, const std::string& allowed_origin, std::string_view extra_headers) {
    // Returning without a response leaves the request as it was; answer_call still completes its
    // deferral.
    if (!environment_) return;
    ComPtr<IStream> content = ComPtr<IStream>::adopt(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    std::string headers = "Content-Type: " + std::string(content_type);
    if (!allowed_origin.empty()) {
        // The frame that called may read the answer, and no other.
        headers += "\r\nAccess-Control-Allow-Origin: " + allowed_origin + "\r\nVary: Origin";
    }
    // Extra headers come without a leading or trailing line break; the separator is added here.
    if (!extra_headers.empty()) headers += "\r\n" + std::string(extra_headers);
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
