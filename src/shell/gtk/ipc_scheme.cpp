#include "shell/gtk/ipc_scheme.h"

#include <memory>
#include <optional>
#include <string>

#include "shell/caller_origin.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/requester_intents.h"
#include "shell/gtk/scheme_response.h"

namespace vanto::shell::gtk {
namespace {

struct PendingCall {
    const CommandHandler* commands = nullptr;
    InFlightLimit* in_flight = nullptr;
    CallerContext caller;
    std::string command;
    std::string args_json;
    std::string origin;
};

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

// Reads the body up to the limit; nothing when it is missing, unreadable or too large.
std::optional<std::string> body_of(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return std::string();
    std::string body;
    char chunk[16384];
    for (;;) {
        gsize read = 0;
        if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &read, nullptr, nullptr)) return std::nullopt;
        body.append(chunk, read);
        if (body.size() > kMaxCallBytes) return std::nullopt;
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
    if (*command == kRequesterIntentCommand) {
        if (intents_) intents_(webkit_uri_scheme_request_get_web_view(request), origin, *body);
        return finish_scheme_request(request, 200, "application/json", "null", cross_origin_headers(origin));
    }

    if (!in_flight_.try_acquire()) return refuse(request, origin, kTooManyCalls);
    auto* call = new PendingCall{&commands_, &in_flight_, caller_for_origin(origin, window_label_of(request)),
                                 std::move(*command), std::move(*body), origin};
    GTask* task = g_task_new(nullptr, nullptr, &IpcScheme::answer, g_object_ref(request));
    // The place is given back when the call's data goes, answered or not.
    g_task_set_task_data(task, call, [](gpointer data) {
        std::unique_ptr<PendingCall> done(static_cast<PendingCall*>(data));
        done->in_flight->release();
    });
    g_task_run_in_thread(task, &IpcScheme::serve);
    g_object_unref(task);
}

void IpcScheme::serve(GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto& call = *static_cast<PendingCall*>(data);
    auto* answer = new Answer{(*call.commands)(call.caller, call.command, call.args_json), call.origin};
    g_task_return_pointer(task, answer, [](gpointer value) { delete static_cast<Answer*>(value); });
}

void IpcScheme::answer(GObject*, GAsyncResult* result, gpointer data) {
    auto request = GObjectRef<WebKitURISchemeRequest>::adopt(static_cast<WebKitURISchemeRequest*>(data));
    std::unique_ptr<Answer> answer(static_cast<Answer*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    if (!answer) return refuse(request.get(), "", "the bridge call was lost");
    if (answer->reply.ok) {
        finish_scheme_request(request.get(), 200, "application/json", answer->reply.json,
                              cross_origin_headers(answer->origin));
    } else {
        refuse(request.get(), answer->origin, answer->reply.json);
    }
}

}  // namespace vanto::shell::gtk
