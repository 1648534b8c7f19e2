#include "shell/gtk/web_window.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "shell/gtk/context_menu.h"
#include "shell/gtk/full_screen.h"
#include "shell/gtk/keys.h"
#include "shell/rules/zoom_level.h"
#include "shell/gtk/navigation_filter.h"
#include "shell/gtk/resize_border.h"
#include "shell/gtk/user_activation.h"
#include "shell/gtk/web_engine.h"

#include "embedded/shell_bridge_page_js.h"

namespace vanto::shell::gtk {
namespace {

std::chrono::milliseconds monotonic_now() { return std::chrono::milliseconds(g_get_monotonic_time() / 1000); }

// Once the first page has loaded (or failed to), the engine sets up spelling.
void start_spell_checking_after_load(WebKitWebView* view, WebKitLoadEvent event, gpointer engine) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&start_spell_checking_after_load), engine);
    static_cast<WebEngine*>(engine)->start_spell_checking();
}

Error window_gone(const std::string& label) { return make_error("window " + label + " has been closed"); }
Error window_busy(const std::string& label) {
    return make_error("window " + label + " has too many requests waiting");
}

GObjectRef<WebKitUserContentManager> page_scripts(std::string_view page_script, std::string_view frame_script) {
    auto manager = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (!frame_script.empty()) {
        const std::string text(frame_script);
        WebKitUserScript* script =
            webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
        webkit_user_script_unref(script);
    }
    // The bridge's own library first: the page bridge script looks it up at each call.
    for (const std::string_view source : {embedded::shell_bridge_page_js_text(), page_script}) {
        if (source.empty()) continue;
        const std::string text(source);
        WebKitUserScript* script =
            webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
        webkit_user_script_unref(script);
    }
    return manager;
}

// The start of the window's stored rule list names: labels are the caller's
// text, and no label's stem begins another's.
std::string filter_stem(std::string_view label) {
    std::string stem = "top-level-";
    for (const char c : label) stem += g_ascii_isalnum(c) ? c : '_';
    return stem + '-';
}

const char* request_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

}  // namespace

WebWindow::WebWindow(UiQueue& queue, WindowProperties properties, ClosedCallback on_closed)
    : queue_(queue),
      label_(std::move(properties.label)),
      on_navigation_(std::move(properties.on_navigation)),
      scope_(std::move(properties.navigation_scope)),
      on_new_window_(std::move(properties.on_new_window)),
      on_closed_(std::move(on_closed)) {}

WebWindow::~WebWindow() {
    // A page call at work on a worker thread may hold the last reference to
    // this object; closing the window gave the GTK and WebKit objects up on the
    // user-interface thread before that. Should one still be held here, the
    // process ends rather than let GTK or WebKit go on the wrong thread.
    if ((view_ || window_ != nullptr) && !queue_.on_ui_thread()) {
        constexpr std::string_view message =
            "error while running VANTO: the window's GTK and WebKit objects were let go of off the user-interface thread\n";
        (void)::write(STDERR_FILENO, message.data(), message.size());
        std::abort();
    }
    cancel_reload();
    for (auto& waiting : waiting_decisions_) webkit_policy_decision_ignore(waiting.get());
    if (network_handler_ != 0) g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    if (view_) {
        if (!closed_ && permissions_ != nullptr) permissions_->forget(view_.get());
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_.get()), this);
        g_signal_handlers_disconnect_by_data(view_.get(), this);
    }
    if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

Result<std::shared_ptr<WebWindow>> WebWindow::open(GtkApplication* application, WebEngine& engine, UiQueue& queue,
                                                   WindowProperties properties, ClosedCallback on_closed) {
    if (!queue.on_ui_thread()) return make_error("windows are built on the user-interface thread");
    const std::string title = properties.title;
    const std::string page_script = properties.page_script;
    // The window learns of the user's presses through a script world of its own, not through marked dialogs.
    const std::string frame_script = with_activation_mark(properties.frame_script, "");
    const LogicalSize size = properties.inner_size;
    const std::optional<LogicalSize> minimum = properties.min_inner_size;
    const bool decorations = properties.decorations;
    const bool keeps_state = properties.keeps_state;
    const std::optional<web::Url> url = properties.url;
    const std::optional<NavigationScope> scope = properties.navigation_scope;

    auto window = std::make_shared<WebWindow>(queue, std::move(properties), std::move(on_closed));
    window->title_ = title;
    window->downloads_ = &engine.downloads();
    window->permissions_ = &engine.permissions();
    window->badge_ = &engine.badge();
    if (url) window->first_uri_ = std::string(url->href());
    const bool scoped = scope.has_value() && window->on_navigation_;
    if (scoped) {
        // The engine's processes start with the first page while the list is
        // prepared on the engine's own threads; that page's navigation waits
        // for the list.
        window->filter_pending_ = true;
        std::weak_ptr<WebWindow> weak = window;
        prepare_navigation_filter(engine.filter_store(), filter_stem(window->label_), *scope,
                                  [weak](Result<FilterPtr> filter) {
                                      if (auto self = weak.lock()) self->settle_top_level_filter(std::move(filter));
                                  });
    }
    auto scripts = page_scripts(page_script, frame_script);
    PagePermissions::install_script(scripts.get());
    install_user_activation(scripts.get());
    g_signal_connect(scripts.get(), (std::string("script-message-received::") + kUserActivationHandler).c_str(),
                     G_CALLBACK(&WebWindow::on_user_activation), window.get());
    if (scoped) {
        install_link_intent(scripts.get());
        g_signal_connect(scripts.get(), (std::string("script-message-received::") + kLinkIntentHandler).c_str(),
                         G_CALLBACK(&WebWindow::on_link_intent), window.get());
    }
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "network-session",
                                              engine.session(), "user-content-manager", scripts.get(), nullptr));
    if (view == nullptr) return make_error("the web view could not be created");
    window->view_ = GObjectRef<WebKitWebView>::retain(view);
    g_object_set_data_full(G_OBJECT(view), kWindowLabelKey, g_strdup(window->label_.c_str()), g_free);
    engine.permissions().watch(view);
    follow_full_screen(view, engine.permissions());

    GtkWidget* widget = gtk_application_window_new(application);
    window->window_ = GTK_WINDOW(widget);
    GtkWindow* gtk_window = window->window_;
    gtk_window_set_title(gtk_window, title.c_str());
    gtk_window_set_decorated(gtk_window, decorations);
    gtk_window_set_default_size(gtk_window, static_cast<int>(size.width), static_cast<int>(size.height));
    if (engine.has_window_icon()) gtk_window_set_icon_name(gtk_window, WebEngine::kIconName);
    if (minimum) {
        gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(minimum->width),
                                    static_cast<int>(minimum->height));
    }
    window->find_bar_ = std::make_unique<FindBar>(view);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(view));
    // Below the page, so that the page's own title strip stays at the top.
    gtk_box_append(GTK_BOX(column), window->find_bar_->widget());
    // An undecorated window has no frame to resize it by: a band along its border serves.
    if (decorations) {
        gtk_window_set_child(gtk_window, column);
    } else {
        set_child_inside_resize_border(gtk_window, column);
    }
    if (keeps_state) {
        window->state_keeper_ = std::make_unique<WindowStateKeeper>(engine.state_file());
        window->state_keeper_->restore_and_follow(gtk_window, view);
    }
    window->install_desktop_behaviour();

    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), window.get());
    g_signal_connect(view, "create", G_CALLBACK(&WebWindow::on_create), window.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(&WebWindow::on_destroy), window.get());
    g_signal_connect(view, "context-menu", G_CALLBACK(&WebWindow::on_context_menu), window.get());
    g_signal_connect(view, "script-dialog", G_CALLBACK(&WebWindow::on_script_dialog), window.get());
    g_signal_connect(view, "print", G_CALLBACK(&WebWindow::on_print), window.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(&WebWindow::on_load_failed), window.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), window.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&start_spell_checking_after_load), &engine);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebWindow::on_web_process_terminated),
                     window.get());
    g_signal_connect(view, "resource-load-started", G_CALLBACK(&WebWindow::on_resource_load_started), window.get());
    window->network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                                G_CALLBACK(&WebWindow::on_network_changed), window.get());

    gtk_window_present(gtk_window);
    if (url) window->load_service_page(std::string(url->href()));
    return window;
}

void WebWindow::settle_top_level_filter(Result<FilterPtr> filter) {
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

void WebWindow::decide_navigation(WebKitPolicyDecision* decision) {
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

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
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

void WebWindow::on_link_intent(WebKitUserContentManager*, JSCValue* value, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (value == nullptr || !jsc_value_is_string(value)) return;
    const GCharPtr url(jsc_value_to_string(value));
    window.link_intent_.remember(url ? std::string(url.get()) : std::string());
}

void WebWindow::on_user_activation(WebKitUserContentManager*, JSCValue*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // The script runs in the top-level document; only a press in a page of the
    // service makes its dialogs the user's.
    if (window.scope_) {
        const char* uri = webkit_web_view_get_uri(window.view_.get());
        const auto url = web::parse_url(uri != nullptr ? uri : "");
        if (!url || !in_navigation_scope(*window.scope_, *url)) return;
    }
    window.dialog_gate_.note_user_activation(monotonic_now());
}

std::string WebWindow::service_uri() const { return last_service_uri_.empty() ? first_uri_ : last_service_uri_; }

void WebWindow::cancel_reload() {
    if (reload_source_ != 0) g_source_remove(reload_source_);
    reload_source_ = 0;
}

void WebWindow::reload_service_after(std::chrono::milliseconds delay) {
    cancel_reload();
    auto* weak = new std::weak_ptr<WebWindow>(weak_from_this());
    reload_source_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            auto self = static_cast<std::weak_ptr<WebWindow>*>(data)->lock();
            if (!self) return G_SOURCE_REMOVE;
            self->reload_source_ = 0;
            const std::string uri = self->service_uri();
            if (!self->closed_ && !uri.empty()) self->load_service_page(uri);
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<WebWindow>*>(data); });
}

void WebWindow::load_service_page(const std::string& uri) {
    recovery_.load_started(WindowLoad::service);
    webkit_web_view_load_uri(view_.get(), uri.c_str());
}

void WebWindow::show_offline_page(OfflineReason reason, const std::string& failed_uri) {
    recovery_.load_started(WindowLoad::offline_page);
    const std::string html = offline_page_html(title_, reason, failed_uri);
    // The page stands in for the failed one under its URL, as the engine's
    // own error pages do: no frame can navigate to it. With that URL as its
    // base it also has the failed page's origin (without a base the engine
    // gives it an opaque one), so its strip's calls reach the bridge as the
    // service's own.
    webkit_web_view_load_alternate_html(view_.get(), html.c_str(), failed_uri.c_str(), failed_uri.c_str());
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (event == WEBKIT_LOAD_COMMITTED && !window.closed_ && window.permissions_ != nullptr) {
        window.permissions_->page_changed(view);
    }
    if (event != WEBKIT_LOAD_COMMITTED || !window.scope_ || window.closed_) return;
    const char* uri = webkit_web_view_get_uri(view);
    const auto url = web::parse_url(uri != nullptr ? uri : "");
    if (url && in_navigation_scope(*window.scope_, *url)) {
        if (window.recovery_.committed() == CommitOf::offline_page) return;
        window.last_service_uri_ = uri;
        window.offline_backoff_.reset();
        window.cancel_reload();
        return;
    }
    // Whatever reached the top level past the rule list and the hook (a
    // document of no origin, which the engine may load without asking) does
    // not stay: the window goes back to the service's page.
    window.reload_service_after(std::chrono::milliseconds(0));
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (window.closed_) return;
    window.recovery_.web_process_ended();
    const auto now = monotonic_now();
    if (reason == WEBKIT_WEB_PROCESS_CRASHED) {
        if (const auto refused = window.frame_refusals_.web_process_ended(now)) {
            std::fprintf(stderr, "VANTO: the web process ended as %s was loading; frames no longer load it\n",
                         refused->c_str());
        }
    }
    // The window, its size and place, and the shell's state (a pending
    // sign-in) stay as they are; only the page is loaded again.
    if (const auto delay = window.crash_backoff_.after_failure(now)) {
        window.reload_service_after(*delay);
        return;
    }
    window.cancel_reload();
    window.show_offline_page(OfflineReason::page_stopped, window.service_uri());
}

namespace {

// What a resource's end is reported to: the window, if it still lives, and the
// URL the load asked for first (a frame asks for that one again on a reload,
// whatever it was redirected to).
struct ResourceWatch {
    std::weak_ptr<WebWindow> window;
    std::string first_uri;
};

}  // namespace

void WebWindow::on_resource_load_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                         gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr) return;
    // The resource may report its end after the window has gone.
    g_signal_connect_data(
        resource, "failed",
        G_CALLBACK(+[](WebKitWebResource* failed, GError* error, gpointer data) {
            const auto* watch = static_cast<ResourceWatch*>(data);
            const auto owner = watch->window.lock();
            if (owner) owner->note_failed_resource(failed, watch->first_uri, error);
        }),
        new ResourceWatch{window.weak_from_this(), uri},
        [](gpointer data, GClosure*) { delete static_cast<ResourceWatch*>(data); }, GConnectFlags{});
}

void WebWindow::note_failed_resource(WebKitWebResource* resource, const std::string& first_uri, const GError* error) {
    if (closed_ || !view_ || !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
    // The top-level page is the reload's business.
    if (resource == webkit_web_view_get_main_resource(view_.get())) return;
    const char* page = webkit_web_view_get_uri(view_.get());
    frame_refusals_.note_cancelled_load(first_uri, page != nullptr ? page : "", monotonic_now());
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Leaving a page is the user's own doing; that question is never held back.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    if (window.dialog_gate_.request(monotonic_now())) return FALSE;
    // Refused: answered as a dismissed dialog (confirm false, prompt null).
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
}

gboolean WebWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    return window.dialog_gate_.request(monotonic_now()) ? FALSE : TRUE;
}

void WebWindow::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (!available || !window.recovery_.offline() || window.closed_) return;
    window.offline_backoff_.reset();
    window.reload_service_after(std::chrono::milliseconds(0));
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (window.scope_ && !window.closed_ && error != nullptr && uri != nullptr &&
        error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_DOWNLOAD_ERROR &&
        !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        // A load cut short by the end of the web process is taken care of by the reload.
        if (window.recovery_.failure_cut_short()) return TRUE;
        const auto url = web::parse_url(uri);
        if (url && in_navigation_scope(*window.scope_, *url)) {
            // The service's page did not load: the shell's own page says so
            // instead of the engine's one line, and the page is tried again.
            window.recovery_.service_unreachable();
            const auto now = monotonic_now();
            window.show_offline_page(OfflineReason::unreachable, uri);
            if (const auto delay = window.offline_backoff_.after_failure(now)) window.reload_service_after(*delay);
            return TRUE;
        }
    }
    if (!window.top_level_filtered_ || !window.on_navigation_ || error == nullptr ||
        !g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByContentRule)) {
        return FALSE;
    }
    // A top-level navigation outside the scope, stopped before any request was
    // made: the hook decides what becomes of it (the browser, the sign-in, or
    // nothing) and the page stays where it was, with no error page.
    if (auto url = web::parse_url(uri != nullptr ? uri : "")) (void)window.on_navigation_(*url);
    return TRUE;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (window.on_new_window_) {
        if (auto url = web::parse_url(request_uri(action))) (void)window.on_new_window_(*url, NewWindowFeatures{});
    }
    // The shell never opens a second window, whatever the hook answered.
    return nullptr;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // The registry may hold the last reference; keep this object alive until we return.
    std::shared_ptr<WebWindow> keep = window.shared_from_this();
    window.closed_ = true;
    if (window.state_keeper_) {
        window.state_keeper_->save_now();
        window.state_keeper_->stop();
    }
    window.permissions_->forget(window.view_.get());
    // The count belongs to this window's pages; nothing is left on the dock once it is gone.
    (void)window.badge_->show(Badge{});
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window.view_.get()), self);
    g_signal_handlers_disconnect_by_data(window.view_.get(), self);
    g_signal_handlers_disconnect_by_data(window.window_, self);
    window.cancel_reload();
    if (window.network_handler_ != 0) {
        g_signal_handler_disconnect(g_network_monitor_get_default(), window.network_handler_);
        window.network_handler_ = 0;
    }
    for (auto& waiting : std::exchange(window.waiting_decisions_, {})) webkit_policy_decision_ignore(waiting.get());
    window.filter_pending_ = false;
    // The GTK and WebKit objects go here, on the user-interface thread: a page
    // call at work on a worker thread may hold the last reference to this object.
    window.view_ = {};
    window.window_ = nullptr;
    if (window.on_closed_) window.on_closed_(window.label_);
}

Result<void> WebWindow::request(void (*action)(WebWindow&)) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), action] {
        if (!self->closed_) action(*self);
    });
    if (!queued) return window_busy(label_);
    return success();
}

Result<void> WebWindow::unminimize() {
    return request([](WebWindow& self) { gtk_window_unminimize(self.window_); });
}

Result<void> WebWindow::show() {
    return request([](WebWindow& self) { gtk_widget_set_visible(GTK_WIDGET(self.window_), TRUE); });
}

Result<void> WebWindow::set_focus() {
    return request([](WebWindow& self) { gtk_window_present(self.window_); });
}

Result<void> WebWindow::close() {
    return request([](WebWindow& self) { gtk_window_close(self.window_); });
}

Result<void> WebWindow::minimize() {
    return request([](WebWindow& self) { gtk_window_minimize(self.window_); });
}

Result<void> WebWindow::toggle_maximize() {
    return request([](WebWindow& self) {
        if (gtk_window_is_maximized(self.window_)) {
            gtk_window_unmaximize(self.window_);
        } else {
            gtk_window_maximize(self.window_);
        }
    });
}

Result<void> WebWindow::set_badge(const Badge& badge) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), badge] {
        if (!self->closed_) (void)self->badge_->show(badge);
    });
    if (!queued) return window_busy(label_);
    return success();
}

Result<void> WebWindow::start_dragging() {
    return request([](WebWindow& self) { self.arm_move(); });
}

Result<bool> WebWindow::is_maximized() {
    if (closed_) return window_gone(label_);
    auto self = shared_from_this();
    const int state = queue_.call<int>([self] {
        if (self->closed_) return -1;
        return gtk_window_is_maximized(self->window_) ? 1 : 0;
    });
    if (state < 0) return window_gone(label_);
    return state == 1;
}

std::optional<std::string> WebWindow::top_level_origin() {
    if (closed_) return std::nullopt;
    auto self = shared_from_this();
    return queue_.call<std::optional<std::string>>([self]() -> std::optional<std::string> {
        if (self->closed_) return std::nullopt;
        const char* uri = webkit_web_view_get_uri(self->view_.get());
        const auto url = web::parse_url(uri != nullptr ? uri : "about:blank");
        return url ? url->origin() : std::string("null");
    });
}

Result<void> WebWindow::eval(std::string script) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), script = std::move(script)] {
        if (self->closed_) return;
        webkit_web_view_evaluate_javascript(self->view_.get(), script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    if (!queued) return window_busy(label_);
    return success();
}

void WebWindow::begin_move_from(double x, double y) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void WebWindow::arm_move() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    GdkModifierType buttons{};
    gdk_surface_get_device_position(surface, pointer, &armed_x_, &armed_y_, &buttons);
    // The button is already up again (a quick click): no move.
    move_armed_ = (buttons & GDK_BUTTON1_MASK) != 0;
}

void WebWindow::install_desktop_behaviour() {
    GtkWidget* widget = GTK_WIDGET(window_);
    // After the page: the engine passes on the keys the page did not take.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&WebWindow::on_key_pressed), this);
    gtk_widget_add_controller(widget, keys);

    // Ctrl+wheel before the page scrolls with it.
    GtkEventController* wheel = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect(wheel, "scroll", G_CALLBACK(&WebWindow::on_scroll), this);
    gtk_widget_add_controller(widget, wheel);

    // Watches the pointer for an armed move; takes no event from the page.
    GtkEventController* motion = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion* controller, double x, double y,
                                                     gpointer self) {
                         auto& window = *static_cast<WebWindow*>(self);
                         if (!window.move_armed_) return;
                         const GdkModifierType state =
                             gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
                         if ((state & GDK_BUTTON1_MASK) == 0) {
                             window.move_armed_ = false;
                             return;
                         }
                         int threshold = 8;
                         g_object_get(gtk_widget_get_settings(GTK_WIDGET(window.window_)),
                                      "gtk-dnd-drag-threshold", &threshold, nullptr);
                         if (std::abs(x - window.armed_x_) <= threshold && std::abs(y - window.armed_y_) <= threshold) {
                             return;
                         }
                         window.move_armed_ = false;
                         // From the press: the window keeps its place under the pointer, as a title bar's does.
                         window.begin_move_from(window.armed_x_, window.armed_y_);
                     }),
                     this);
    gtk_widget_add_controller(widget, motion);

    // A touchpad pinch steps the zoom as the keys do, before the engine takes
    // it for a magnification of its own. Only the pinch's own events stop
    // here; every other event goes on to the page untouched.
    GtkEventController* pinch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(pinch, GTK_PHASE_CAPTURE);
    g_signal_connect(pinch, "event", G_CALLBACK(&WebWindow::on_pinch), this);
    gtk_widget_add_controller(widget, pinch);

    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_developer_extras(settings, kDeveloperTools);
}

gboolean WebWindow::on_pinch(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (gdk_event_get_event_type(event) != GDK_TOUCHPAD_PINCH || window.closed_) return FALSE;
    WebKitWebView* view = window.view_.get();
    switch (gdk_touchpad_event_get_gesture_phase(event)) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
        window.pinch_start_ = webkit_web_view_get_zoom_level(view);
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: {
        const double level = pinch_zoom(window.pinch_start_, gdk_touchpad_event_get_pinch_scale(event));
        if (level != webkit_web_view_get_zoom_level(view)) webkit_web_view_set_zoom_level(view, level);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

gboolean WebWindow::on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                   gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    const KeyAction action = key_action(key_from_keyval(keyval), modifiers_from(state), KeySystem::linux_desktop,
                                        kDeveloperTools);
    return window.act_on(action) ? TRUE : FALSE;
}

gboolean WebWindow::on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    return window.act_on(wheel_action(dy, modifiers_from(state))) ? TRUE : FALSE;
}

bool WebWindow::act_on(KeyAction action) {
    if (closed_) return false;
    WebKitWebView* view = view_.get();
    switch (action) {
    case KeyAction::none:
        return false;
    case KeyAction::reload:
    case KeyAction::hard_reload:
        reload_page(action == KeyAction::hard_reload);
        return true;
    case KeyAction::zoom_in:
        webkit_web_view_set_zoom_level(view, zoom_in(webkit_web_view_get_zoom_level(view)));
        return true;
    case KeyAction::zoom_out:
        webkit_web_view_set_zoom_level(view, zoom_out(webkit_web_view_get_zoom_level(view)));
        return true;
    case KeyAction::zoom_reset:
        webkit_web_view_set_zoom_level(view, kDefaultZoom);
        return true;
    case KeyAction::find:
        find_bar_->open();
        return true;
    case KeyAction::print:
        print_page();
        return true;
    case KeyAction::close_window:
        gtk_window_close(window_);
        return true;
    case KeyAction::inspect:
        webkit_web_inspector_show(webkit_web_view_get_inspector(view));
        return true;
    case KeyAction::swallow:
        return true;
    }
    return false;
}

void WebWindow::reload_page(bool bypass_cache) {
    // The offline page stands in for the service's: a reload tries the service again.
    if (recovery_.offline() || scope_) {
        const char* uri = webkit_web_view_get_uri(view_.get());
        const auto url = web::parse_url(uri != nullptr ? uri : "");
        if (recovery_.offline() || !url || !in_navigation_scope(*scope_, *url)) {
            reload_service_after(std::chrono::milliseconds(0));
            return;
        }
    }
    recovery_.load_started(WindowLoad::service);
    if (bypass_cache) {
        webkit_web_view_reload_bypass_cache(view_.get());
    } else {
        webkit_web_view_reload(view_.get());
    }
}

void WebWindow::print_page() {
    // The user's own key: not held back by the page's dialog limit. The top-level document is printed.
    auto operation = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_.get()));
    webkit_print_operation_run_dialog(operation.get(), window_);
}

gboolean WebWindow::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                    gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    std::weak_ptr<WebWindow> weak = window.weak_from_this();
    // The user's explicit choice of the browser for this link; the new-window rules still judge it.
    auto open_in_browser = [weak](const std::string& uri) {
        auto target = weak.lock();
        if (!target || target->closed_ || !target->on_new_window_) return;
        if (auto url = web::parse_url(uri)) (void)target->on_new_window_(*url, NewWindowFeatures{});
    };
    // The user's pick of "Save image as…" is a click on that download, whoever's the image is.
    auto save_chosen = [weak](const std::string& uri) {
        auto target = weak.lock();
        if (target && !target->closed_) target->downloads_->note_navigation(uri, true);
    };
    return shape_context_menu(view, menu, hit, std::move(open_in_browser), std::move(save_chosen)) ? FALSE : TRUE;
}

}  // namespace vanto::shell::gtk
