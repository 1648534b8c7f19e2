/*
 * Carries signals from one web view, its content manager and the network monitor to the page
 * session, and turns the session's verdicts into use, ignore or a handler's TRUE or FALSE. The
 * constructor connects the static handlers with this object as their data, and the destructor
 * undoes that. A navigation is judged at once, or held in waiting_ until settle_filter() runs;
 * from then on filtered_ decides how navigations, responses and failures are read. Resource
 * handlers can outlive the feed, so they reach it through a weak pointer to alive_.
 */
#include "shell/gtk/page_feed.h"

#include <cstdio>
#include <string>
#include <utility>

#include "shell/gtk/link_intent.h"
#include "shell/gtk/user_activation.h"

namespace vanto::shell::gtk {
namespace {

// A missing request or URI becomes an empty string, since building a std::string from a null
// pointer is undefined; callers can test for empty.
std::string request_uri(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

// A request that is not HTTP has no headers, so each step is checked for null; no Referer gives an
// empty string.
std::string referer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referer != nullptr ? referer : "";
}

// Tests the domain before the code, because codes are only unique within a domain. A policy error
// with kBlockedByContentRule is blocked_at_top when filtered is true and cancelled when it is
// false; any other policy error is cancelled either way. What no test catches, such as a network
// error other than a cancel, ends as unreachable.
LoadFailureKind failure_kind(const GError& error, bool filtered) {
    if (error.domain == WEBKIT_POLICY_ERROR) {
        return filtered && error.code == kBlockedByContentRule ? LoadFailureKind::blocked_at_top
                                                               : LoadFailureKind::cancelled;
    }
    if (error.domain == WEBKIT_DOWNLOAD_ERROR) return LoadFailureKind::became_download;
    if (g_error_matches(&error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return LoadFailureKind::cancelled;
    }
    return LoadFailureKind::unreachable;
}

// There is no default label, so a compiler can warn when the engine's enum gains a value; at run
// time such a value is taken for a crash.
WebProcessEndKind end_kind(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return WebProcessEndKind::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessEndKind::memory_limit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebProcessEndKind::ended_by_shell;
    }
    return WebProcessEndKind::crashed;
}

DialogKind dialog_kind(WebKitScriptDialogType type) {
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return DialogKind::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return DialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return DialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return DialogKind::before_unload;
    }
    return DialogKind::alert;
}

// The handler name is the signal's detail, so the callback hears that one message only. The joined
// string is a temporary, which is enough because GLib reads it during the call. The name still has
// to be registered with the manager, which is not done here.
void connect_message(WebKitUserContentManager* scripts, const char* handler, GCallback callback, gpointer self) {
    g_signal_connect(scripts, (std::string("script-message-received::") + handler).c_str(), callback, self);
}

}  // namespace

// One is allocated per resource load and belongs to the signal connection, which deletes it when
// the handler goes away, whether or not the load failed.
struct PageFeed::ResourceWatch {
    std::weak_ptr<PageFeed*> feed;
    // The URL the load asked for first: a frame asks for that one again on a
    // reload, whatever it was redirected to.
    std::string first_uri;
};

PageFeed::PageFeed(WebKitEngine& engine, PageSession& session, PagePermissions& permissions)
    : engine_(engine), session_(session), permissions_(permissions) {
    WebKitWebView* view = engine_.view();
    g_signal_connect(view, "decide-policy", G_CALLBACK(&PageFeed::on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(&PageFeed::on_create), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&PageFeed::on_script_dialog), this);
    g_signal_connect(view, "print", G_CALLBACK(&PageFeed::on_print), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&PageFeed::on_load_failed), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&PageFeed::on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageFeed::on_web_process_terminated), this);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(&PageFeed::on_resource_load_started), this);
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
    connect_message(scripts, kUserActivationHandler, G_CALLBACK(&PageFeed::on_user_activation), this);
    connect_message(scripts, kLinkIntentHandler, G_CALLBACK(&PageFeed::on_link_intent), this);
    // The monitor is shared by the whole process and outlives this feed, so the handler's id is
    // kept for the destructor to disconnect.
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(&PageFeed::on_network_changed), this);
    judge_.started = [this](WebKitDownload* download) -> std::optional<DownloadId> {
        WebKitURIRequest* request = webkit_download_get_request(download);
        // Adopted before the session is asked, because the request handed to the session carries
        // the new id. A refusal is passed back as an empty optional.
        const DownloadId id = engine_.adopt_download(download);
        const DownloadRequest asked{id, request_uri(request), referer_of(request), std::nullopt};
        if (!session_.download_requested(asked)) return std::nullopt;
        return id;
    };
    judge_.named = [this](DownloadId id, const std::string& name) { session_.download_named(id, name); };
    // The view is given the address of judge_, so both callbacks are filled in first and the
    // destructor has to take the pointer back.
    set_download_judge(view, &judge_);
}

// The engine must still be alive here, as its view is needed to disconnect. Handlers on the
// content manager are removed separately from those on the view, since they are two objects.
// Resource handlers are not matched by this data; they find alive_ expired instead.
PageFeed::~PageFeed() {
    WebKitWebView* view = engine_.view();
    set_download_judge(view, nullptr);
    // Held decisions are refused outright; merely dropping the references would leave the outcome
    // to the engine.
    for (auto& waiting : waiting_) webkit_policy_decision_ignore(waiting.get());
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
    g_signal_handlers_disconnect_by_data(view, this);
}

void PageFeed::settle_filter(Result<FilterPtr> filter) {
    // Acts once per await_filter(): a call with nothing pending changes nothing, and its filter is
    // not installed.
    if (!filter_pending_) return;
    filter_pending_ = false;
    if (filter) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(engine_.view()),
                                               filter->get());
        // Set before the held navigations are judged below, so that they follow the same rule as
        // later ones.
        filtered_ = true;
    } else {
        std::fprintf(stderr, "VANTO: %s; sub-frame navigations are judged as top-level ones\n",
                     filter.error().message.c_str());
    }
    // The list is swapped for an empty one before the loop, so nothing that happens during a
    // decision can change the vector being walked. The references are released when the loop ends.
    for (auto& waiting : std::exchange(waiting_, {})) decide_navigation(waiting.get());
}

// With the rule list in place the frame is passed as unknown, because the list already guards the
// top level; without it, as top_level. A clicked link thus arrives as {uri, unknown, true} or
// {uri, top_level, true}. Any verdict other than proceed stops the navigation.
void PageFeed::decide_navigation(WebKitPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const NavigationRequest request{request_uri(webkit_navigation_action_get_request(action)),
                                    filtered_ ? NavigationFrame::unknown : NavigationFrame::top_level,
                                    webkit_navigation_action_is_user_gesture(action) != FALSE};
    if (session_.navigation_requested(request) == NavigationVerdict::proceed) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
}

gboolean PageFeed::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        if (feed.filter_pending_) {
            // The engine's reference may go once the signal returns, so one is kept until the
            // decision is made.
            feed.waiting_.push_back(GObjectRef<WebKitPolicyDecision>::retain(decision));
        } else {
            feed.decide_navigation(decision);
        }
        // TRUE tells the engine that the decision is taken care of, even when it is made later.
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Let the request go on to "create", the one place every new-window
        // request (links and window.open alike) reaches the hook, once.
        webkit_policy_decision_use(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return on_response(feed, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    default:
        return FALSE;
    }
}

// At this point the engine does tell the main frame's document apart, so a navigation judged
// earlier with an unknown frame can be judged again as top-level. Without the filter it was
// already judged that way. FALSE leaves the response to the engine's default handling.
gboolean PageFeed::on_response(PageFeed& feed, WebKitResponsePolicyDecision* response) {
    if (!feed.filtered_ || !webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
    if (feed.session_.top_level_response(uri) == NavigationVerdict::proceed) return FALSE;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
    return TRUE;
}

gboolean PageFeed::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    if (error == nullptr || uri == nullptr) return FALSE;
    // TRUE keeps the engine from showing its own error page.
    return feed.session_.load_failed(LoadFailure{uri, failure_kind(*error, feed.filtered_)}) ? TRUE : FALSE;
}

// Only a commit counts, the moment a new document replaces the old one. The permissions drop what
// the old document announced before the session hears of the new page.
void PageFeed::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    feed.permissions_.page_changed(view);
    feed.session_.committed(feed.engine_.current_url());
}

void PageFeed::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    if (const auto refused = feed.session_.web_process_ended(end_kind(reason))) {
        std::fprintf(stderr, "VANTO: the web process ended as %s was loading; frames no longer load that site\n",
                     refused->c_str());
    }
}

void PageFeed::on_resource_load_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                        gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    const std::string uri = request_uri(request);
    // Without a URL there is nothing a later refusal could be matched against.
    if (uri.empty()) return;
    // The resource may report its end after the window has gone.
    g_signal_connect_data(
        resource, "failed",
        G_CALLBACK(+[](WebKitWebResource* failed, GError* error, gpointer data) {
            const auto* watch = static_cast<ResourceWatch*>(data);
            // The lock yields a pointer to the feed's pointer, hence the double dereference; it is
            // empty once the feed is destroyed.
            if (const auto owner = watch->feed.lock()) (*owner)->note_failed_resource(failed, watch->first_uri, error);
        }),
        new ResourceWatch{feed.alive_, uri}, [](gpointer data, GClosure*) { delete static_cast<ResourceWatch*>(data); },
        GConnectFlags{});
}

void PageFeed::note_failed_resource(WebKitWebResource* resource, const std::string& first_uri, const GError* error) {
    // A null error does not match either, so it ends here too.
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
    // The top-level page is the reload's business.
    if (resource == webkit_web_view_get_main_resource(engine_.view())) return;
    session_.sub_load_cancelled(first_uri);
}

gboolean PageFeed::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // WebKitGTK does not say which frame asks; the frame script guards the frames in the page.
    if (feed.session_.dialog_requested(DialogRequest{dialog_kind(type), "", false}) == DialogVerdict::show) {
        return FALSE;
    }
    // Refused: answered as a dismissed dialog (confirm false, prompt null).
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
}

gboolean PageFeed::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
    auto& feed = *static_cast<PageFeed*>(self);
    const auto verdict = feed.session_.dialog_requested(DialogRequest{DialogKind::print, "", false});
    // The senses are reversed: FALSE lets the engine go on to print, TRUE stops it.
    return verdict == DialogVerdict::show ? FALSE : TRUE;
}

GtkWidget* PageFeed::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    static_cast<PageFeed*>(self)->session_.new_window_requested(
        request_uri(webkit_navigation_action_get_request(action)));
    // The shell never opens a second window, whatever the hook answered.
    return nullptr;
}

void PageFeed::on_user_activation(WebKitUserContentManager*, JSCValue*, gpointer self) {
    // The arrival of the message is the whole signal; its value is not read.
    static_cast<PageFeed*>(self)->session_.user_pressed();
}

void PageFeed::on_link_intent(WebKitUserContentManager*, JSCValue* value, gpointer self) {
    // Checked first because the conversion below would turn other values, such as a number, into
    // text as well.
    if (value == nullptr || !jsc_value_is_string(value)) return;
    const GCharPtr url(jsc_value_to_string(value));
    static_cast<PageFeed*>(self)->session_.link_followed(url ? url.get() : "");
}

void PageFeed::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    // The signal reports any change of network configuration, so the session can be told this
    // several times without a loss of network in between.
    if (available) static_cast<PageFeed*>(self)->session_.network_back();
}

}  // namespace vanto::shell::gtk
