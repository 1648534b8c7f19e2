#include "shell/gtk/bridge_transport.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "shell/commands/caller_origin.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/requester_intents.h"
#include "shell/gtk/scheme_response.h"

namespace vanto::shell::gtk {

struct IpcScheme::PendingCall {
    GObjectRef<WebKitURISchemeRequest> request;
    const CommandHandler* commands = nullptr;
    CallerContext caller;
    std::string command;
    std::string args_json;
    std::string origin;
};

namespace {

struct Answer {
    CommandReply reply;
    std::string origin;
};

std::string header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

// The command is the path after the leading "/", percent-decoded; it must be
// UTF-8 without a NUL.
std::optional<std::string> command_of(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path == nullptr || path[0] != '/' || path[1] == '\0') return std::nullopt;
    GCharPtr decoded(g_uri_unescape_string(path + 1, nullptr));
    if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) return std::nullopt;
    return std::string(decoded.get());
}

std::string window_label_of(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const auto* label =
        view != nullptr ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWindowLabelKey)) : nullptr;
    return label != nullptr ? std::string(label) : std::string();
}

void refuse(WebKitURISchemeRequest* request, const std::string& origin, std::string_view message) {
    finish_scheme_request(request, 400, "text/plain; charset=utf-8", message, cross_origin_headers(origin));
}

}  // namespace

// One call whose body is being read. It holds the request and the engine's
// stream of its body (both references of its own) and gives them back when it
// goes, whichever way the call ends.
struct IpcScheme::BodyRead {
    IpcScheme* scheme;
    GObjectRef<WebKitURISchemeRequest> request;
    GObjectRef<GInputStream> stream;
    std::string command;
    std::string origin;
    std::string window_label;
    std::string body;
    std::array<char, 16384> chunk{};
};

IpcScheme::IpcScheme(CommandHandler commands) : commands_(std::move(commands)) {}

IpcScheme::~IpcScheme() = default;

void IpcScheme::handle(WebKitURISchemeRequest* request) {
    const std::string origin = header(request, "Origin");
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // Only a POST made by page script carries an Origin the engine vouches for;
    // a plain load of this scheme (a frame, an image) carries none.
    if (method == nullptr || std::string_view(method) != "POST" || origin.empty()) {
        return refuse(request, origin, "the bridge takes POST requests from page script only");
    }
    auto command = command_of(request);
    if (!command) return refuse(request, origin, "malformed bridge call");
    // The engine hands the stream over with a reference of its own.
    auto read = std::unique_ptr<BodyRead>(new BodyRead{this, GObjectRef<WebKitURISchemeRequest>::retain(request),
                                                       GObjectRef<GInputStream>::adopt(
                                                           webkit_uri_scheme_request_get_http_body(request)),
                                                       std::move(*command), origin, window_label_of(request), {}, {}});
    if (!read->stream) return dispatch(std::move(read));
    read_body_chunk(std::move(read));
}

void IpcScheme::read_body_chunk(std::unique_ptr<BodyRead> read) {
    // Off the loop's back: a page's body may still be on its way from the web process.
    BodyRead* reading = read.release();
    g_input_stream_read_async(reading->stream.get(), reading->chunk.data(), reading->chunk.size(), G_PRIORITY_DEFAULT,
                              nullptr, &IpcScheme::on_body_chunk, reading);
}

void IpcScheme::on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (got < 0) return refuse(read->request.get(), read->origin, "the bridge call is unreadable or too large");
    if (got == 0) return read->scheme->dispatch(std::move(read));
    read->body.append(read->chunk.data(), static_cast<std::size_t>(got));
    // Refused as soon as it is over the limit, unread beyond it.
    if (read->body.size() > kMaxCallBytes) {
        return refuse(read->request.get(), read->origin, "the bridge call is unreadable or too large");
    }
    read_body_chunk(std::move(read));
}

void IpcScheme::dispatch(std::unique_ptr<BodyRead> read) {
    // The stream is done with: its bytes go now, not with the answer.
    read->stream = {};
    WebKitURISchemeRequest* request = read->request.get();
    if (read->command == kRequesterIntentCommand) {
        const std::string reply =
            intents_ ? intents_(webkit_uri_scheme_request_get_web_view(request), read->origin, read->body) : "null";
        return finish_scheme_request(request, 200, "application/json", reply, cross_origin_headers(read->origin));
    }
    const std::size_t bytes = read->command.size() + read->body.size();
    auto call = std::make_unique<PendingCall>(PendingCall{std::move(read->request), &commands_,
                                                          caller_for_origin(read->origin, read->window_label),
                                                          std::move(read->command), std::move(read->body),
                                                          read->origin});
    switch (admit_call(calls_, call, bytes)) {
    case CallAdmission::serve:
        return start(std::move(call));
    case CallAdmission::wait:
        return;
    case CallAdmission::refuse:
        return refuse(call->request.get(), call->origin, kTooManyCalls);
    }
}

void IpcScheme::start(std::unique_ptr<PendingCall> call) {
    GTask* task = g_task_new(nullptr, nullptr, &IpcScheme::answer, this);
    g_task_set_task_data(task, call.release(), [](gpointer data) { delete static_cast<PendingCall*>(data); });
    g_task_run_in_thread(task, &IpcScheme::serve);
    g_object_unref(task);
}

void IpcScheme::finish_calls(std::chrono::milliseconds limit) {
    const gint64 give_up_at = g_get_monotonic_time() + limit.count() * 1000;
    while ((calls_.serving > 0 || !calls_.waiting.empty()) && g_get_monotonic_time() < give_up_at) {
        // Not blocking: a worker's answer arrives by an idle source of its own.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
}

void IpcScheme::serve(GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto& call = *static_cast<PendingCall*>(data);
    auto* answer = new Answer{(*call.commands)(call.caller, call.command, call.args_json), call.origin};
    g_task_return_pointer(task, answer, [](gpointer value) { delete static_cast<Answer*>(value); });
}

void IpcScheme::answer(GObject*, GAsyncResult* result, gpointer self) {
    auto& scheme = *static_cast<IpcScheme*>(self);
    auto& call = *static_cast<PendingCall*>(g_task_get_task_data(G_TASK(result)));
    // Let go of here, on this thread: the task's data may go on a worker's.
    const GObjectRef<WebKitURISchemeRequest> held = std::move(call.request);
    WebKitURISchemeRequest* request = held.get();
    std::unique_ptr<Answer> answer(static_cast<Answer*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    if (!answer) {
        refuse(request, "", "the bridge call was lost");
    } else if (answer->reply.ok) {
        finish_scheme_request(request, 200, "application/json", answer->reply.json,
                              cross_origin_headers(answer->origin));
    } else {
        refuse(request, answer->origin, answer->reply.json);
    }
    if (auto next = finish_call(scheme.calls_)) scheme.start(std::move(*next));
}

}  // namespace vanto::shell::gtk
