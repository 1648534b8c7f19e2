#include "shell/gtk/notifications.h"

#include <algorithm>
#include <future>
#include <string_view>
#include <system_error>
#include <utility>

namespace vanto::shell::gtk {

namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";

// The freedesktop.org action key of a click on the notification's body.
constexpr const char* kDefaultActionKey = "default";

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

// D-Bus strings are UTF-8 without NUL; a page's text is made to fit rather than refused.
std::string valid_utf8(const std::string& text) {
    std::unique_ptr<char, GFree> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid.get();
}

// A server that reads markup in bodies would take a page's "<a href=...>" or
// "<img src=...>" for its own: there the body goes as text, escaped. The
// summary is plain text for every server.
GVariant* notify_parameters(const Notification& notification, bool body_markup, bool clickable) {
    const std::string summary = valid_utf8(notification.title);
    std::string body = valid_utf8(notification.body);
    if (body_markup) {
        std::unique_ptr<char, GFree> escaped(g_markup_escape_text(body.data(), static_cast<gssize>(body.size())));
        body = escaped.get();
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (clickable) {
        g_variant_builder_add(&actions, "s", kDefaultActionKey);
        g_variant_builder_add(&actions, "s", "Open");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    return g_variant_new("(susssasa{sv}i)", "VANTO", guint32{0}, "", summary.c_str(), body.c_str(), &actions, &hints,
                         gint32{-1});
}

}  // namespace

// One show() request, handed to the service's thread and answered from there.
struct FreedesktopNotifications::NotifyCall {
    FreedesktopNotifications* service;
    Notification notification;
    std::promise<Result<void>> answer;
    // A notice of the shell's own: never a page's, so remembered only for its
    // own click, when it has one.
    bool notice = false;
    std::function<void()> on_click;
    // When the answer is due, on GLib's monotonic clock: both calls to the
    // server share this one limit.
    gint64 answer_by = 0;
};

FreedesktopNotifications::FreedesktopNotifications(ActivationListener listener, std::chrono::milliseconds answer_limit)
    : listener_(std::move(listener)),
      answer_limit_(answer_limit),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {}

Result<std::unique_ptr<FreedesktopNotifications>> FreedesktopNotifications::start(ActivationListener listener,
                                                                                  std::chrono::milliseconds answer_limit) {
    std::unique_ptr<FreedesktopNotifications> service(
        new FreedesktopNotifications(std::move(listener), answer_limit));
    std::promise<void> ready;
    std::future<void> ready_seen = ready.get_future();
    try {
        // The promise moves into the thread, so that it outlives its own set_value().
        service->thread_ = std::thread([raw = service.get(), ready = std::move(ready)]() mutable {
            g_main_context_push_thread_default(raw->context_);
            raw->connect_and_subscribe();
            ready.set_value();
            g_main_loop_run(raw->loop_);
            raw->stopped_ = true;
            raw->unsubscribe_and_close();
            g_main_context_pop_thread_default(raw->context_);
        });
    } catch (const std::system_error& error) {
        return make_error(std::string("cannot start the notification thread: ") + error.what());
    }
    ready_seen.wait();
    return service;
}

FreedesktopNotifications::~FreedesktopNotifications() {
    if (thread_.joinable()) {
        // Notices already posted (a download's outcome, say) still reach the
        // server; each call has its own time limit.
        g_main_context_invoke(context_, &FreedesktopNotifications::on_stop_request, this);
        thread_.join();
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void FreedesktopNotifications::connect_and_subscribe() {
    GError* raw_error = nullptr;
    std::unique_ptr<char, GFree> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    if (!address) {
        std::unique_ptr<GError, GErrorFree> error(raw_error);
        connect_error_ = std::string("no session bus: ") + error->message;
        return;
    }
    // A connection of our own, so that its signals are dispatched in this
    // thread's context and nobody else's traffic shares it.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw_error);
    if (!connection_) {
        std::unique_ptr<GError, GErrorFree> error(raw_error);
        connect_error_ = std::string("cannot connect to the session bus: ") + error->message;
        return;
    }
    // Losing the bus must not end the process.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    // Other applications' notifications raise the same broadcast signals;
    // only the ids this service was given are acted on.
    action_invoked_subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kServerName, kServerInterface, "ActionInvoked", kServerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &FreedesktopNotifications::on_action_invoked, this, nullptr);
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kServerName, kServerInterface, "NotificationClosed", kServerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &FreedesktopNotifications::on_notification_closed, this, nullptr);
}

gboolean FreedesktopNotifications::on_stop_request(gpointer data) {
    auto* self = static_cast<FreedesktopNotifications*>(data);
    self->stopping_ = true;
    if (self->calls_in_flight_ == 0) g_main_loop_quit(self->loop_);
    return G_SOURCE_REMOVE;
}

void FreedesktopNotifications::finish(std::unique_ptr<NotifyCall> call, Result<void> outcome) {
    call->answer.set_value(std::move(outcome));
    call.reset();
    if (--calls_in_flight_ == 0 && stopping_) g_main_loop_quit(loop_);
}

int FreedesktopNotifications::time_left_ms(const NotifyCall& call) {
    const gint64 left = (call.answer_by - g_get_monotonic_time()) / 1000;
    // GDBus reads 0 and below as its default timeout or none at all.
    return left < 1 ? 1 : static_cast<int>(left);
}

void FreedesktopNotifications::reconnect() {
    if (connection_) {
        g_dbus_connection_signal_unsubscribe(connection_, action_invoked_subscription_);
        g_dbus_connection_signal_unsubscribe(connection_, closed_subscription_);
        g_object_unref(connection_);
        connection_ = nullptr;
    }
    connect_error_.clear();
    connect_and_subscribe();
}

void FreedesktopNotifications::unsubscribe_and_close() {
    if (!connection_) return;
    g_dbus_connection_signal_unsubscribe(connection_, action_invoked_subscription_);
    g_dbus_connection_signal_unsubscribe(connection_, closed_subscription_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    // Deliveries already queued still hold `this`; let them run while it lives.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_object_unref(connection_);
    connection_ = nullptr;
}

Result<void> FreedesktopNotifications::show(const Notification& notification) {
    // The answer comes from this thread's own loop; waiting on it here would never end.
    if (g_main_context_is_owner(context_)) return make_error("show() called on the notification thread");
    auto call = std::make_unique<NotifyCall>(
        NotifyCall{this, notification, {}, false, {}, g_get_monotonic_time() + answer_limit_.count() * 1000});
    std::future<Result<void>> answer = call->answer.get_future();
    g_main_context_invoke(context_, &FreedesktopNotifications::on_notify_request, call.release());
    return answer.get();
}

void FreedesktopNotifications::post_notice(std::string title, std::string body, std::function<void()> on_click) {
    // Nobody waits for the answer: the promise is set and dropped.
    auto* call = new NotifyCall{this, Notification{0, std::move(title), std::move(body)}, {}, true, std::move(on_click),
                                g_get_monotonic_time() + answer_limit_.count() * 1000};
    g_main_context_invoke(context_, &FreedesktopNotifications::on_notify_request, call);
}

gboolean FreedesktopNotifications::on_notify_request(gpointer data) {
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    FreedesktopNotifications& service = *call->service;
    ++service.calls_in_flight_;
    if (service.stopped_) {
        service.finish(std::move(call), make_error("the notification service has ended"));
    } else {
        service.send_notify(std::move(call));
    }
    return G_SOURCE_REMOVE;
}

void FreedesktopNotifications::send_notify(std::unique_ptr<NotifyCall> call) {
    // A connection the bus closed (the bus restarted, say) is made again: the
    // service would otherwise stay mute, and clicks would stop arriving.
    if (!connection_ || g_dbus_connection_is_closed(connection_)) reconnect();
    if (!connection_) return finish(std::move(call), make_error(connect_error_));
    // Asked each time: the server behind the name may have been replaced since.
    const int timeout = time_left_ms(*call);
    g_dbus_connection_call(connection_, kServerName, kServerPath, kServerInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout, nullptr,
                           &FreedesktopNotifications::on_capabilities_reply, call.release());
}

GVariant* FreedesktopNotifications::reply_or_refusal(GObject* source, GAsyncResult* result,
                                                     std::unique_ptr<NotifyCall>& call) {
    GError* raw_error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
    if (!reply) {
        std::unique_ptr<GError, GErrorFree> error(raw_error);
        FreedesktopNotifications& service = *call->service;
        service.finish(std::move(call), make_error(std::string("the notification server refused: ") + error->message));
    }
    return reply;
}

void FreedesktopNotifications::on_capabilities_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    GVariant* reply = reply_or_refusal(source, result, call);
    if (!reply) return;
    GVariant* capabilities = g_variant_get_child_value(reply, 0);
    bool body_markup = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, capabilities);
    for (const char* capability = nullptr; g_variant_iter_next(&iter, "&s", &capability);) {
        if (std::string_view(capability) == "body-markup") body_markup = true;
    }
    g_variant_unref(capabilities);
    g_variant_unref(reply);
    GVariant* parameters = notify_parameters(call->notification, body_markup, !call->notice || call->on_click);
    const int timeout = time_left_ms(*call);
    g_dbus_connection_call(G_DBUS_CONNECTION(source), kServerName, kServerPath, kServerInterface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeout, nullptr,
                           &FreedesktopNotifications::on_notify_reply, call.release());
}

void FreedesktopNotifications::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    GVariant* reply = reply_or_refusal(source, result, call);
    if (!reply) return;
    guint32 server_id = 0;
    g_variant_get(reply, "(u)", &server_id);
    g_variant_unref(reply);
    FreedesktopNotifications& service = *call->service;
    if (!call->notice) {
        service.shown_.remember(server_id, call->notification.id);
    } else if (call->on_click) {
        // A server that reuses an id has closed the notice that had it.
        std::erase_if(service.notice_clicks_, [server_id](const auto& entry) { return entry.first == server_id; });
        service.notice_clicks_.emplace_back(server_id, std::move(call->on_click));
        if (service.notice_clicks_.size() > kMaxClickableNotices) service.notice_clicks_.pop_front();
    }
    service.finish(std::move(call), success());
}

void FreedesktopNotifications::on_action_invoked(GDBusConnection*, const char*, const char*, const char*,
                                                 const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<FreedesktopNotifications*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 server_id = 0;
    const char* action_key = nullptr;
    g_variant_get(parameters, "(u&s)", &server_id, &action_key);
    const auto notice = std::find_if(self->notice_clicks_.begin(), self->notice_clicks_.end(),
                                     [server_id](const auto& entry) { return entry.first == server_id; });
    if (notice != self->notice_clicks_.end()) {
        std::function<void()> on_click = std::move(notice->second);
        self->notice_clicks_.erase(notice);
        if (std::string_view(action_key) == kDefaultActionKey) on_click();
        return;
    }
    const auto page_id = self->shown_.take(server_id);
    if (!page_id) return;

    ActivationReport report;
    report.action = std::string(action_key) == kDefaultActionKey ? "tap" : action_key;
    // The relay reads only the id; title and body were not kept.
    report.data = Notification{*page_id, {}, {}};
    if (self->listener_) self->listener_(report);
}

void FreedesktopNotifications::on_notification_closed(GDBusConnection*, const char*, const char*, const char*,
                                                      const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<FreedesktopNotifications*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 server_id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &server_id, &reason);
    self->shown_.forget(server_id);
    std::erase_if(self->notice_clicks_, [server_id](const auto& entry) { return entry.first == server_id; });
}

}  // namespace vanto::shell::gtk
