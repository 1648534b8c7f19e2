#pragma once

// The notification service on a freedesktop.org desktop: notifications go to
// org.freedesktop.Notifications on the session bus, and the server's
// ActionInvoked signals come back as activation reports.
//
// GNotification is not used: it reports activations as GApplication actions
// on the application's main context, and the contract here wants them on a
// thread of the service's own; it names the application and the default
// action itself and offers no way to learn the server's id of a notification
// or when the server closed it.

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/contract/services.h"
#include "shell/commands/shown_notifications.h"
#include "web/result.h"

namespace vanto::shell::gtk {

// Long enough for a server that D-Bus has to start first; a page's notify
// call waits at most this long for its answer, both calls to the server
// together.
inline constexpr std::chrono::milliseconds kNotifyAnswerLimit{10000};

// The shell's own clickable notices kept for their clicks, newest last: the
// shell shows a handful at most (an update), so a few suffice.
inline constexpr std::size_t kMaxClickableNotices = 8;

class FreedesktopNotifications {
public:
    // Starts the service's thread, which connects to the session bus and
    // listens for the server's signals. Without a reachable session bus the
    // service still starts, and every `show` fails (the bus is looked for
    // again at each one).
    static Result<std::unique_ptr<FreedesktopNotifications>> start(
        ActivationListener listener, std::chrono::milliseconds answer_limit = kNotifyAnswerLimit);

    // Ends the service's thread once the calls it has in flight are answered
    // or out of time; no activation is reported after it returns.
    ~FreedesktopNotifications();
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    // Any thread but the service's own. Waits for the server's answer; the
    // server's id is remembered with the page's id (and nothing else) until the
    // server reports the notification activated or closed, or until newer ones
    // push it out.
    Result<void> show(const Notification& notification);

    // Any thread. Shows a notice of the shell's own (title and body) and
    // returns at once; a failure goes unreported. A click on it reaches no
    // page: it calls `on_click` on the service's thread, when one is given,
    // and does nothing otherwise.
    void post_notice(std::string title, std::string body, std::function<void()> on_click = {});

private:
    struct NotifyCall;

    FreedesktopNotifications(ActivationListener listener, std::chrono::milliseconds answer_limit);

    void connect_and_subscribe();
    void reconnect();
    void unsubscribe_and_close();
    void send_notify(std::unique_ptr<NotifyCall> call);
    // Gives `call` its answer; the last call in flight ends a stopping service.
    void finish(std::unique_ptr<NotifyCall> call, Result<void> outcome);
    static int time_left_ms(const NotifyCall& call);

    static gboolean on_notify_request(gpointer call);
    static gboolean on_stop_request(gpointer self);
    // The reply to a call made for `call`, or null once `call` has been answered with the refusal.
    static GVariant* reply_or_refusal(GObject* source, GAsyncResult* result, std::unique_ptr<NotifyCall>& call);
    static void on_capabilities_reply(GObject* source, GAsyncResult* result, gpointer call);
    static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer call);
    static void on_action_invoked(GDBusConnection* connection, const char* sender, const char* path,
                                  const char* interface, const char* signal, GVariant* parameters, gpointer self);
    static void on_notification_closed(GDBusConnection* connection, const char* sender, const char* path,
                                       const char* interface, const char* signal, GVariant* parameters,
                                       gpointer self);

    ActivationListener listener_;
    std::chrono::milliseconds answer_limit_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;

    // Touched only on the service's thread.
    GDBusConnection* connection_ = nullptr;
    std::string connect_error_;
    guint action_invoked_subscription_ = 0;
    guint closed_subscription_ = 0;
    ShownNotifications shown_;
    std::deque<std::pair<guint32, std::function<void()>>> notice_clicks_;
    int calls_in_flight_ = 0;
    bool stopping_ = false;
    bool stopped_ = false;
};

}  // namespace vanto::shell::gtk
