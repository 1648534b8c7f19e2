#include "shell/session/page_session.h"

#include "shell/rules/download_policy.h"
#include "shell/rules/requester_name.h"
#include "shell/rules/zoom_level.h"
#include "shell/session/download_judgement.h"
#include "web/url.h"

namespace vanto::shell {

PageSession::PageSession(Engine& engine, SessionSetup setup)
    : engine_(engine),
      setup_(std::move(setup)),
      frame_refusals_(setup_.service.origin(), setup_.registrable_domain) {}

PageSession::~PageSession() {
    cancel_reload();
    if (aborted_wait_) engine_.cancel_later(*aborted_wait_);
}

void PageSession::start() {
    if (setup_.first_url) load_service_page(*setup_.first_url);
}

void PageSession::link_followed(std::string_view url) { followed_link_ = url; }

NavigationVerdict PageSession::navigation_requested(const NavigationRequest& request) {
    settle_aborted_load(false);
    // The named link is used up either way: one the page cancelled later must
    // not match some other frame's navigation afterwards.
    const std::string followed = std::exchange(followed_link_, std::string());
    const bool named_top_level = !followed.empty() && followed == request.url;
    const NavigationFrame frame =
        request.frame == NavigationFrame::unknown && named_top_level ? NavigationFrame::top_level : request.frame;
    // Loading it ended the web process before: the frame stays empty.
    if (frame_refusals_.refuses(request.url)) return NavigationVerdict::refuse;
    note_navigation({request.url, request.user_gesture, request.referer});
    // A sub-frame's navigation is the page's business; one the engine cannot
    // place is kept from the top by the engine's own rule list, and meets the
    // hook with its response or its refusal.
    if (!setup_.on_navigation || frame != NavigationFrame::top_level) return NavigationVerdict::proceed;
    // A destination that is no URL at all is nowhere the window may go.
    const auto url = web::parse_url(request.url);
    if (url && setup_.on_navigation(*url) == NavigationDecision::allow) return NavigationVerdict::proceed;
    return NavigationVerdict::refuse;
}

NavigationVerdict PageSession::top_level_response(std::string_view url) {
    if (!setup_.on_navigation) return NavigationVerdict::proceed;
    const auto parsed = web::parse_url(url);
    if (parsed && setup_.on_navigation(*parsed) == NavigationDecision::allow) return NavigationVerdict::proceed;
    return NavigationVerdict::refuse;
}

void PageSession::new_window_requested(std::string_view url) {
    if (!setup_.on_new_window) return;
    if (const auto parsed = web::parse_url(url)) (void)setup_.on_new_window(*parsed, NewWindowFeatures{});
}

void PageSession::committed(std::string_view url) {
    settle_aborted_load(false);
    if (!setup_.keeps_to_service) return;
    if (setup_.service.may_show_at_top(url)) {
        if (recovery_.committed() == CommitOf::own_page) return;
        last_service_url_ = url;
        unreachable_backoff_.reset();
        cancel_reload();
        return;
    }
    // Whatever reached the top level past the rule list and the hook (a
    // document of no origin, which an engine may load without asking) does
    // not stay: the window goes back to the service's page.
    reload_service_after(std::chrono::milliseconds(0));
}

bool PageSession::load_failed(const LoadFailure& failure) {
    settle_aborted_load(false);
    switch (failure.kind) {
    case LoadFailureKind::blocked_at_top:
        // A top-level navigation out of the service, stopped before any
        // request was made: the hook decides what becomes of it (the browser,
        // the sign-in, or nothing) and the page stays where it was.
        if (!setup_.on_navigation) return false;
        if (const auto url = web::parse_url(failure.url)) (void)setup_.on_navigation(*url);
        return true;
    case LoadFailureKind::cancelled:
    case LoadFailureKind::became_download:
    case LoadFailureKind::other:
        return false;
    case LoadFailureKind::unreachable:
    case LoadFailureKind::aborted:
        break;
    }
    if (!setup_.keeps_to_service) return false;
    // A load cut short by the end of the web process is taken care of by the reload.
    if (recovery_.failure_cut_short()) return true;
    if (!setup_.service.may_show_at_top(failure.url)) return false;
    if (failure.kind == LoadFailureKind::aborted) {
        aborted_load_ = failure.url;
        aborted_wait_ = engine_.run_later(kAbortedLoadWait, [this] {
            aborted_wait_.reset();
            settle_aborted_load(false);
        });
        return true;
    }
    service_unreachable(failure.url);
    return true;
}

void PageSession::settle_aborted_load(bool download_followed) {
    if (!aborted_load_) return;
    const std::string url = std::move(*aborted_load_);
    aborted_load_.reset();
    if (aborted_wait_) engine_.cancel_later(*std::exchange(aborted_wait_, std::nullopt));
    // A navigation that became a download left the page as it was.
    if (!download_followed) service_unreachable(url);
}

void PageSession::service_unreachable(const std::string& url) {
    // The service's page did not load: the shell's own page says so instead
    // of the engine's one line, and the page is tried again.
    recovery_.service_unreachable();
    show_own_page(OwnPageReason::unreachable, url);
    if (const auto delay = unreachable_backoff_.after_failure(engine_.now())) reload_service_after(*delay);
}

void PageSession::sub_load_cancelled(std::string_view first_url) {
    frame_refusals_.note_cancelled_load(first_url, engine_.current_url(), engine_.now());
}

std::optional<std::string> PageSession::web_process_ended(WebProcessEndKind kind) {
    settle_aborted_load(false);
    // The engine's own browser process took the page with it: the engine
    // brings a new web view with the reload.
    if (kind != WebProcessEndKind::crashed && kind != WebProcessEndKind::memory_limit &&
        kind != WebProcessEndKind::ended_by_shell && kind != WebProcessEndKind::engine_lost) {
        return std::nullopt;
    }
    recovery_.web_process_ended();
    const auto now = engine_.now();
    std::optional<std::string> refused;
    if (kind == WebProcessEndKind::crashed) refused = frame_refusals_.web_process_ended(now);
    // The window, its size and place, and the shell's state (a pending
    // sign-in) stay as they are; only the page is loaded again.
    if (const auto delay = crash_backoff_.after_failure(now)) {
        reload_service_after(*delay);
    } else {
        cancel_reload();
        show_own_page(OwnPageReason::page_stopped, service_url());
    }
    return refused;
}

void PageSession::network_back() {
    if (!recovery_.offline()) return;
    unreachable_backoff_.reset();
    reload_service_after(std::chrono::milliseconds(0));
}

void PageSession::engine_unavailable() {
    if (const auto delay = unreachable_backoff_.after_failure(engine_.now())) reload_service_after(*delay);
}

void PageSession::try_again() {
    cancel_reload();
    unreachable_backoff_.reset();
    const std::string url = service_url();
    if (!url.empty()) load_service_page(url);
}

void PageSession::user_pressed() {
    // Only a press in a document of the service makes its dialogs the user's.
    if (top_is_service()) dialog_gate_.note_user_activation(engine_.now());
}

DialogVerdict PageSession::dialog_requested(const DialogRequest& request) {
    // Leaving a page is the user's own doing; that question is never held back.
    if (request.kind == DialogKind::before_unload) return DialogVerdict::show;
    const auto now = engine_.now();
    if (request.marked_for_user_press && setup_.service.may_grant(request.frame_origin)) {
        dialog_gate_.note_user_activation(now);
    }
    return dialog_gate_.request(now) ? DialogVerdict::show : DialogVerdict::dismiss;
}

std::string PageSession::dialog_title(const DialogRequest& request) const {
    if (request.frame_origin.empty() || setup_.service.may_grant(request.frame_origin)) return setup_.product_name;
    return requester_name(request.frame_origin, setup_.product_name);
}

bool PageSession::download_requested(const DownloadRequest& request) {
    settle_aborted_load(true);
    // WebView2 tells neither who started a download nor how: the navigation
    // it came from does.
    const SeenNavigation* seen = seen_navigation(request.url);
    const std::string& referer = request.referer.empty() && seen ? seen->referer : request.referer;
    const DownloadStart start{request.url, download_initiator(request.url, referer), seen && seen->user_gesture};
    if (!may_download(start, setup_.service)) {
        engine_.cancel_download(request.id);
        return false;
    }
    if (request.suggested_name) download_named(request.id, *request.suggested_name);
    return true;
}

void PageSession::download_named(DownloadId id, std::string_view suggested_name) {
    engine_.save_download(id, safe_download_name(suggested_name));
}

Requester PageSession::requester_of(const PermissionRequest& request) const {
    // Nothing at the top but the service's document holds anything of its own.
    if (!request.frame_origin || !top_is_service()) return Requester::other_frame;
    if (!setup_.service.may_grant(*request.frame_origin)) {
        // An engine keeps a capability from a frame of another origin unless
        // the page's allow attribute hands it on, so a request of such a frame
        // that reached the shell was delegated.
        return request.top_level ? Requester::other_frame : Requester::delegated_frame;
    }
    return request.top_level ? Requester::service_top_level : Requester::service_frame;
}

PermissionQuestion PageSession::permission_question(const PermissionRequest& request) const {
    return PermissionQuestion{request.kind, requester_of(request), request.frame_origin.value_or("null"),
                              request.user_activation, request.requester_uncertain};
}

std::size_t PageSession::least_trusted(const std::vector<PermissionRequest>& candidates) const {
    // The order of Requester runs from the most trusted to the least.
    std::size_t least = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (requester_of(candidates[i]) > requester_of(candidates[least])) least = i;
    }
    return least;
}

bool PageSession::allows_full_screen(const PermissionRequest& request) const {
    if (request.requester_uncertain) return false;
    return decide_permission(CapabilityKind::fullscreen, requester_of(request), request.user_activation) ==
           PermissionRule::allow;
}

void PageSession::download_chosen(std::string_view url) { note_navigation({std::string(url), true, {}}); }

void PageSession::reload(bool bypass_cache) {
    // The shell's own page stands in for the service's: a reload tries the
    // service again, as it does from a page that is not the service's.
    if (recovery_.offline() || (setup_.keeps_to_service && !setup_.service.may_show_at_top(engine_.current_url()))) {
        reload_service_after(std::chrono::milliseconds(0));
        return;
    }
    recovery_.load_started(WindowLoad::service);
    engine_.reload(bypass_cache);
}

void PageSession::zoom(ZoomStep step) {
    switch (step) {
    case ZoomStep::in: engine_.set_zoom(zoom_in(engine_.zoom())); return;
    case ZoomStep::out: engine_.set_zoom(zoom_out(engine_.zoom())); return;
    case ZoomStep::reset: engine_.set_zoom(kDefaultZoom); return;
    }
}

void PageSession::pinch(double start, double scale) {
    const double level = pinch_zoom(start, scale);
    if (level != engine_.zoom()) engine_.set_zoom(level);
}

std::string PageSession::service_url() const {
    if (!last_service_url_.empty()) return last_service_url_;
    return setup_.first_url.value_or(std::string());
}

bool PageSession::top_is_service() const { return setup_.service.may_grant_url(engine_.current_url()); }

void PageSession::reload_service_after(std::chrono::milliseconds delay) {
    cancel_reload();
    reload_ = engine_.run_later(delay, [this] {
        reload_.reset();
        const std::string url = service_url();
        if (!url.empty()) load_service_page(url);
    });
}

void PageSession::load_service_page(const std::string& url) {
    recovery_.load_started(WindowLoad::service);
    engine_.load(url);
}

void PageSession::cancel_reload() {
    if (reload_) engine_.cancel_later(*std::exchange(reload_, std::nullopt));
}

void PageSession::show_own_page(OwnPageReason reason, const std::string& failed_url) {
    recovery_.load_started(WindowLoad::own_page);
    engine_.load_own_page(own_page_html(setup_.product_name, reason, failed_url), failed_url);
}

void PageSession::note_navigation(SeenNavigation seen) {
    recent_navigations_.push_back(std::move(seen));
    if (recent_navigations_.size() > kRecentNavigations) recent_navigations_.pop_front();
}

const PageSession::SeenNavigation* PageSession::seen_navigation(std::string_view url) const {
    for (auto it = recent_navigations_.rbegin(); it != recent_navigations_.rend(); ++it) {
        if (it->url == url) return &*it;
    }
    return nullptr;
}

}  // namespace vanto::shell
