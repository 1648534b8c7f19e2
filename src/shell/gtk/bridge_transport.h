#pragma once

// The transport of the page-to-shell bridge: the page side posts each call to
// vanto-ipc://localhost/<command> with the arguments as a JSON body. Every call
// is judged by the Origin the engine wrote on it, that is by the frame that
// made it, and runs on GLib's worker pool; the answer goes back on the
// user-interface thread. Calls past the number served at once wait in order
// (see call_queue.h).

#include <webkit/webkit.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/commands/call_queue.h"
#include "shell/contract/platform.h"

namespace vanto::shell::gtk {

inline constexpr std::string_view kIpcScheme = "vanto-ipc";
// The web view's data key under which the window shell keeps the label of its window.
inline constexpr const char* kWindowLabelKey = "vanto-window-label";

class IpcScheme {
public:
    explicit IpcScheme(CommandHandler commands);
    ~IpcScheme();
    IpcScheme(const IpcScheme&) = delete;
    IpcScheme& operator=(const IpcScheme&) = delete;

    // Where the namings of permission requests' documents go (requester_intents.h); the sink's answer is the
    // naming's reply, JSON.
    using IntentSink = std::function<std::string(WebKitWebView* view, std::string_view origin, std::string_view body)>;
    void on_requester_intent(IntentSink sink) { intents_ = std::move(sink); }

    // User-interface thread, from the web context's scheme callback.
    void handle(WebKitURISchemeRequest* request);

    // User-interface thread, once the last window has gone: runs the loop
    // until every call at work on a worker thread has been answered, or
    // `limit` has passed. A call may need the loop to finish (window requests
    // are carried out there).
    void finish_calls(std::chrono::milliseconds limit);

private:
    struct BodyRead;
    struct PendingCall;

    static void read_body_chunk(std::unique_ptr<BodyRead> read);
    static void on_body_chunk(GObject* source, GAsyncResult* result, gpointer read);
    void dispatch(std::unique_ptr<BodyRead> read);
    void start(std::unique_ptr<PendingCall> call);
    static void serve(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
    static void answer(GObject* source, GAsyncResult* result, gpointer request);

    CommandHandler commands_;
    IntentSink intents_;
    CallQueue<std::unique_ptr<PendingCall>> calls_;
};

}  // namespace vanto::shell::gtk
