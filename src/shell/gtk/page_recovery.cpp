#include "shell/gtk/main_window.h"

#include <cstdio>
#include <memory>
#include <string>

#include "shell/gtk/monotonic_clock.h"

namespace vanto::shell::gtk {

void MainWindow::reload_page(bool bypass_cache) {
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

std::string MainWindow::service_uri() const { return last_service_uri_.empty() ? first_uri_ : last_service_uri_; }

void MainWindow::cancel_reload() {
    if (reload_source_ != 0) g_source_remove(reload_source_);
    reload_source_ = 0;
}

void MainWindow::reload_service_after(std::chrono::milliseconds delay) {
    cancel_reload();
    auto* weak = new std::weak_ptr<MainWindow>(weak_from_this());
    reload_source_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            auto self = static_cast<std::weak_ptr<MainWindow>*>(data)->lock();
            if (!self) return G_SOURCE_REMOVE;
            self->reload_source_ = 0;
            const std::string uri = self->service_uri();
            if (!self->closed_ && !uri.empty()) self->load_service_page(uri);
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<MainWindow>*>(data); });
}

void MainWindow::load_service_page(const std::string& uri) {
    recovery_.load_started(WindowLoad::service);
    webkit_web_view_load_uri(view_.get(), uri.c_str());
}

void MainWindow::show_offline_page(OwnPageReason reason, const std::string& failed_uri) {
    recovery_.load_started(WindowLoad::own_page);
    const std::string html = own_page_html(title_, reason, failed_uri);
    // The page stands in for the failed one under its URL, as the engine's
    // own error pages do: no frame can navigate to it. With that URL as its
    // base it also has the failed page's origin (without a base the engine
    // gives it an opaque one), so its strip's calls reach the bridge as the
    // service's own.
    webkit_web_view_load_alternate_html(view_.get(), html.c_str(), failed_uri.c_str(), failed_uri.c_str());
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (event == WEBKIT_LOAD_COMMITTED && !window.closed_ && window.permissions_ != nullptr) {
        window.permissions_->page_changed(view);
    }
    if (event != WEBKIT_LOAD_COMMITTED || !window.scope_ || window.closed_) return;
    const char* uri = webkit_web_view_get_uri(view);
    const auto url = web::parse_url(uri != nullptr ? uri : "");
    if (url && in_navigation_scope(*window.scope_, *url)) {
        if (window.recovery_.committed() == CommitOf::own_page) return;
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

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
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
    window.show_offline_page(OwnPageReason::page_stopped, window.service_uri());
}

namespace {

// What a resource's end is reported to: the window, if it still lives, and the
// URL the load asked for first (a frame asks for that one again on a reload,
// whatever it was redirected to).
struct ResourceWatch {
    std::weak_ptr<MainWindow> window;
    std::string first_uri;
};

}  // namespace

void MainWindow::on_resource_load_started(WebKitWebView*, WebKitWebResource* resource,
                                          WebKitURIRequest* request, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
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

void MainWindow::note_failed_resource(WebKitWebResource* resource, const std::string& first_uri, const GError* error) {
    if (closed_ || !view_ || !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
    // The top-level page is the reload's business.
    if (resource == webkit_web_view_get_main_resource(view_.get())) return;
    const char* page = webkit_web_view_get_uri(view_.get());
    frame_refusals_.note_cancelled_load(first_uri, page != nullptr ? page : "", monotonic_now());
}

void MainWindow::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (!available || !window.recovery_.offline() || window.closed_) return;
    window.offline_backoff_.reset();
    window.reload_service_after(std::chrono::milliseconds(0));
}

gboolean MainWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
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
            window.show_offline_page(OwnPageReason::unreachable, uri);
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

}  // namespace vanto::shell::gtk
