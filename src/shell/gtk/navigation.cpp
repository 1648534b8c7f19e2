#include "shell/gtk/main_window.h"

#include <cstdio>
#include <utility>

namespace vanto::shell::gtk {
namespace {

const char* request_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

}  // namespace

void MainWindow::settle_top_level_filter(Result<FilterPtr> filter) {
    if (!filter_pending_) return;
    filter_pending_ = false;
    if (filter) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view_.get()), filter->get());
        top_level_filtered_ = true;
    } else {
        std::fprintf(stderr, "VANTO: %s; sub-frame navigations are judged as top-level ones\n",
                     filter.error().message.c_str());
    }
    for (auto& waiting : std::exchange(waiting_decisions_, {})) {
        if (closed_) {
            webkit_policy_decision_ignore(waiting.get());
        } else {
            decide_navigation(waiting.get());
        }
    }
}

void MainWindow::decide_navigation(WebKitPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = request_uri(action);
    if (frame_refusals_.refuses(uri)) {
        // Loading it ended the web process before: the frame stays empty.
        webkit_policy_decision_ignore(decision);
        return;
    }
    if (downloads_) downloads_->note_navigation(uri, webkit_navigation_action_is_user_gesture(action));
    if (!on_navigation_) {
        webkit_policy_decision_use(decision);
        return;
    }
    auto url = web::parse_url(uri);
    if (top_level_filtered_) {
        const bool top_level = link_intent_.take_if_matches(uri);
        if (!top_level || (url && in_navigation_scope(*scope_, *url))) {
            // A sub-frame's navigation is the page's business. A top-level
            // one inside the scope meets the hook with its response; one
            // outside it is stopped by the rule list and comes back through
            // "load-failed".
            webkit_policy_decision_use(decision);
            return;
        }
    }
    // A destination that is no URL at all is nowhere the window may go.
    if (url && on_navigation_(*url) == NavigationDecision::allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        if (window.filter_pending_) {
            window.waiting_decisions_.push_back(GObjectRef<WebKitPolicyDecision>::retain(decision));
            return TRUE;
        }
        window.decide_navigation(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Let the request go on to "create", the one place every new-window
        // request (links and window.open alike) reaches the hook, once.
        webkit_policy_decision_use(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!window.top_level_filtered_ || !window.on_navigation_ ||
            !webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return FALSE;
        }
        // The hook has its say on every top-level document the rule list let
        // through: it allows them all, unless the two ever disagree.
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        auto url = web::parse_url(uri != nullptr ? uri : "");
        if (url && window.on_navigation_(*url) == NavigationDecision::allow) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void MainWindow::on_link_intent(WebKitUserContentManager*, JSCValue* value, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (value == nullptr || !jsc_value_is_string(value)) return;
    const GCharPtr url(jsc_value_to_string(value));
    window.link_intent_.remember(url ? std::string(url.get()) : std::string());
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (window.on_new_window_) {
        if (auto url = web::parse_url(request_uri(action))) (void)window.on_new_window_(*url, NewWindowFeatures{});
    }
    // The shell never opens a second window, whatever the hook answered.
    return nullptr;
}

}  // namespace vanto::shell::gtk
