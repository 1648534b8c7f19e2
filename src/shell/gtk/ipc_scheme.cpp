/*
 * Answers bridge calls that page script POSTs to a custom URI scheme. handle() checks the request,
 * copies out the command and body, and asks admit_call() whether the call runs now, waits or is
 * refused. start() gives a running call to a GTask: serve() runs the command on a worker thread,
 * and answer() finishes the request back in the main context the task was created in, then starts
 * a waiting call if there is one. The tasks point back at the scheme without owning it, so it has
 * to outlive them.
 */
#include "shell/gtk/ipc_scheme.h"

#include <memory>
#include <optional>
#include <string>

#include "shell/caller_origin.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/requester_intents.h"
#include "shell/gtk/scheme_response.h"

namespace vanto::shell::gtk {

// One call, owned by one holder at a time: handle(), the waiting calls, or the GTask that runs it.
// It keeps its own reference to the request, which is answered after handle() has returned.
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
    // A bare "/" names no command. "/a%20b" gives "a b"; an escaped NUL makes
    // g_uri_unescape_string return null, so it is turned down below.
    if (path == nullptr || path[0] != '/' || path[1] == '\0') return std::nullopt;
    GCharPtr decoded(g_uri_unescape_string(path + 1, nullptr));
    if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) return std::nullopt;
    return std::string(decoded.get());
}

// Reads the body up to the limit; nothing when it is missing, unreadable or too large.
std::optional<std::string> body_of(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    // No stream counts as an empty body, not as a failure.
    if (stream == nullptr) return std::string();
    std::string body;
    char chunk[16384];
    for (;;) {
        gsize read = 0;
        if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &read, nullptr, nullptr)) return std::nullopt;
        body.append(chunk, read);
        // Checked after each chunk, so an oversized body is dropped at most one chunk past the
        // limit.
        if (body.size() > kMaxCallBytes) return std::nullopt;
        // g_input_stream_read_all fills the chunk unless the stream ends, so a short read is the
        // end. A body of exactly 16384 bytes takes a second pass that reads 0.
        if (read < sizeof chunk) return body;
    }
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
    auto body = body_of(request);
    if (!body) return refuse(request, origin, "the bridge call is unreadable or too large");
    // Handled at once on this thread, without admission, so the intent is delivered before the
    // page gets its answer. That answer is "null" even when no listener is set.
    if (*command == kRequesterIntentCommand) {
        if (intents_) intents_(webkit_uri_scheme_request_get_web_view(request), origin, *body);
        return finish_scheme_request(request, 200, "application/json", "null", cross_origin_headers(origin));
    }

    // Taken before the moves below empty both strings.
    const std::size_t bytes = command->size() + body->size();
    auto call = std::make_unique<PendingCall>(PendingCall{GObjectRef<WebKitURISchemeRequest>::retain(request), &commands_,
                                                          caller_for_origin(origin, window_label_of(request)),
                                                          std::move(*command), std::move(*body), origin});
    switch (admit_call(calls_, call, bytes)) {
    case CallAdmission::serve:
        return start(std::move(call));
    case CallAdmission::wait:
        // No answer yet: answer() starts a waiting call when a running one has ended.
        return;
    case CallAdmission::refuse:
        return refuse(request, origin, kTooManyCalls);
    }
}

void IpcScheme::start(std::unique_ptr<PendingCall> call) {
    GTask* task = g_task_new(nullptr, nullptr, &IpcScheme::answer, this);
    g_task_set_task_data(task, call.release(), [](gpointer data) { delete static_cast<PendingCall*>(data); });
    g_task_run_in_thread(task, &IpcScheme::serve);
    g_object_unref(task);
}

// Runs on a worker thread, so it leaves the request alone, and the command handler must tolerate
// being called off the main thread.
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
    // Needed once for each started call, whether it succeeded or not: without it the waiting calls
    // would never start.
    if (auto next = finish_call(scheme.calls_)) scheme.start(std::move(*next));
}

}  // namespace vanto::shell::gtk
