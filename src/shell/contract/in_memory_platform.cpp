/*
 * Simulates the window system for tests, in two layers. The platform stores the callbacks the
 * shell hands it, and the driving methods later invoke them as an outside event would. Windows
 * keep their own request log and state under their own lock, and stay in the platform's list after
 * closing, so a test can still inspect them. Stored callbacks are copied out under the platform
 * lock and run after it is released, because they may call back into the platform and the mutex is
 * not recursive. A driving method finds no listener until the matching start or create call has
 * succeeded.
 */
#include "shell/contract/in_memory_platform.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/contract/handover.h"
#include "web/url.h"

namespace vanto::shell {

InMemoryWindow::InMemoryWindow(WindowProperties properties, bool fail_requests)
    : properties_(std::move(properties)), fail_requests_(fail_requests) {}

// Shared path of the window requests. A closed window rejects the request and logs nothing, while
// a window set to fail logs it and then returns the error, so a test can see what was attempted.
Result<void> InMemoryWindow::record(WindowRequestKind kind, std::string text) {
    std::lock_guard hold(lock_);
    if (closed_) return make_error("the window " + properties_.label + " is closed");
    requests_.push_back(WindowRequest{kind, std::move(text)});
    if (fail_requests_) return make_error("the window refused the request");
    // Reached only by requests that succeed, so a refused one leaves the state as it was. Kinds
    // without a case here are only logged; show, for instance, does not clear the minimized flag.
    switch (kind) {
    case WindowRequestKind::unminimize: minimized_ = false; break;
    case WindowRequestKind::minimize: minimized_ = true; break;
    case WindowRequestKind::toggle_maximize: maximized_ = !maximized_; break;
    default: break;
    }
    return success();
}

Result<void> InMemoryWindow::unminimize() { return record(WindowRequestKind::unminimize); }
Result<void> InMemoryWindow::show() { return record(WindowRequestKind::show); }
Result<void> InMemoryWindow::set_focus() { return record(WindowRequestKind::set_focus); }
Result<void> InMemoryWindow::eval(std::string script) { return record(WindowRequestKind::eval, std::move(script)); }
Result<void> InMemoryWindow::minimize() { return record(WindowRequestKind::minimize); }
Result<void> InMemoryWindow::toggle_maximize() { return record(WindowRequestKind::toggle_maximize); }
Result<void> InMemoryWindow::start_dragging() { return record(WindowRequestKind::start_dragging); }

Result<void> InMemoryWindow::set_badge(const Badge& badge) {
    return record(WindowRequestKind::set_badge, badge_description(badge));
}

Result<void> InMemoryWindow::close() {
    auto recorded = record(WindowRequestKind::close);
    // A refused close leaves the window open and still findable by its label.
    if (recorded) mark_closed();
    return recorded;
}

Result<bool> InMemoryWindow::is_maximized() {
    // The query is itself logged as a request. record() has released the lock by the time it
    // returns, so taking it again below does not deadlock.
    auto recorded = record(WindowRequestKind::is_maximized);
    if (!recorded) return recorded.error();
    std::lock_guard hold(lock_);
    return maximized_;
}

void InMemoryWindow::mark_closed() {
    std::lock_guard hold(lock_);
    closed_ = true;
}

void InMemoryWindow::record_navigation(std::string url) {
    std::lock_guard hold(lock_);
    // The URL is copied here because the next line moves it into the log.
    current_url_ = url;
    requests_.push_back(WindowRequest{WindowRequestKind::navigate, std::move(url)});
}

std::vector<WindowRequest> InMemoryWindow::requests() const {
    std::lock_guard hold(lock_);
    return requests_;
}

std::vector<std::string> InMemoryWindow::evaluated_scripts() const {
    std::vector<std::string> scripts;
    std::lock_guard hold(lock_);
    for (const WindowRequest& request : requests_) {
        // Scripts that a failing window refused are included too, since they are logged before the
        // refusal.
        if (request.kind == WindowRequestKind::eval) scripts.push_back(request.text);
    }
    return scripts;
}

// No value means that the window is closed or has shown no document yet. A current URL that does
// not parse gives the string "null" instead, which is how an opaque origin is serialized.
std::optional<std::string> InMemoryWindow::top_level_origin() {
    std::lock_guard hold(lock_);
    if (closed_ || !current_url_) return std::nullopt;
    const auto url = web::parse_url(*current_url_);
    return url ? url->origin() : std::string("null");
}

void InMemoryWindow::show_document(std::string url) {
    std::lock_guard hold(lock_);
    current_url_ = std::move(url);
}

std::optional<std::string> InMemoryWindow::current_url() const {
    std::lock_guard hold(lock_);
    return current_url_;
}

bool InMemoryWindow::closed() const {
    std::lock_guard hold(lock_);
    return closed_;
}

bool InMemoryWindow::minimized() const {
    std::lock_guard hold(lock_);
    return minimized_;
}

InMemoryPlatform::InMemoryPlatform(Launch launch) : launch_(std::move(launch)) {}

void InMemoryPlatform::fatal(std::string_view message) {
    // Written by length, since a string_view need not end in a NUL.
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

// Blocks until the work has finished, so its effects are visible to the caller on return. A
// configured failure returns before the size is recorded and without running the work.
Result<void> InMemoryPlatform::run_on_thread(std::size_t stack_size, std::function<void()> work) {
    if (failures.run_on_thread) return make_error(*failures.run_on_thread);
    {
        // The lock is held only for this record. Holding it across the join would deadlock as soon
        // as the work called a locking method of the platform.
        std::lock_guard hold(lock_);
        thread_stack_sizes_.push_back(stack_size);
    }
    // The standard library cannot size a thread's stack; the size is recorded instead.
    std::thread thread(std::move(work));
    thread.join();
    return success();
}

void InMemoryPlatform::fill_random(std::span<std::uint8_t> out) {
    std::lock_guard hold(lock_);
    // Distinct on every call, and known to the test through random_fills().
    for (std::uint8_t& byte : out) byte = next_random_++;
    random_fills_.emplace_back(out.begin(), out.end());
}

// The settings are ignored. Until this succeeds, call() has no handler and returns no value.
Result<void> InMemoryPlatform::create_event_loop(const config::AppSettings&, CommandHandler commands) {
    if (failures.create_event_loop) return make_error(*failures.create_event_loop);
    std::lock_guard hold(lock_);
    commands_ = std::move(commands);
    return success();
}

Result<void> InMemoryPlatform::start_single_instance(const std::string& identifier,
                                                     std::function<void(Launch)> on_handover) {
    // This path ends the process, so the caller gets no result to handle. The check comes first,
    // so neither the identifier nor the listener is stored.
    if (failures.other_instance_running) {
        // The running instance lives in another process: this launch would hand
        // its arguments over there, and ends with nothing written.
        std::exit(0);
    }
    std::lock_guard hold(lock_);
    identifier_ = identifier;
    on_handover_ = std::move(on_handover);
    return success();
}

Result<void> InMemoryPlatform::register_link_scheme(const std::string& scheme, const std::string&) {
    if (failures.register_link_scheme) return make_error(*failures.register_link_scheme);
    std::lock_guard hold(lock_);
    registered_schemes_.push_back(scheme);
    return success();
}

Result<void> InMemoryPlatform::start_notifications(const std::string&,
                                                   std::function<void(const ActivationReport&)> on_activation) {
    if (failures.start_notifications) return make_error(*failures.start_notifications);
    std::lock_guard hold(lock_);
    on_activation_ = std::move(on_activation);
    return success();
}

Result<void> InMemoryPlatform::show_notification(const Notification& notification) {
    // A failed notification is not recorded, so the list holds only those reported as shown.
    if (failures.show_notification) return make_error(*failures.show_notification);
    std::lock_guard hold(lock_);
    shown_notifications_.push_back(notification);
    return success();
}

Result<void> InMemoryPlatform::open_url(const std::string& url, const std::optional<std::string>& with) {
    std::lock_guard hold(lock_);
    // Recorded before the failure check, unlike notifications: a test can see which URL was tried
    // even when opening it fails.
    opened_urls_.push_back(OpenedUrl{url, with});
    if (failures.open_url) return make_error(*failures.open_url);
    return success();
}

Result<void> InMemoryPlatform::start_updates(std::function<void(const UpdateReady&)> on_ready) {
    if (failures.start_updates) return make_error(*failures.start_updates);
    std::lock_guard hold(lock_);
    on_update_ready_ = std::move(on_ready);
    return success();
}

Result<void> InMemoryPlatform::show_update_notice(const UpdateNotice& notice, std::function<void()> on_click) {
    if (failures.show_update_notice) return make_error(*failures.show_update_notice);
    std::lock_guard hold(lock_);
    shown_update_notices_.push_back(notice);
    // Each notice replaces the click handler of the one before it, so a click always reaches the
    // latest. A notice that fails leaves the earlier handler in place.
    on_update_notice_click_ = std::move(on_click);
    return success();
}

Result<void> InMemoryPlatform::restart_into_update() {
    {
        std::lock_guard hold(lock_);
        // Counted in a scope of its own, ahead of the failure check, so failed attempts count as
        // well.
        ++restarts_;
    }
    if (failures.restart_into_update) return make_error(*failures.restart_into_update);
    return success();
}

Result<std::shared_ptr<Window>> InMemoryPlatform::build_window(WindowProperties properties) {
    if (failures.build_window) return make_error(*failures.build_window);
    // Only open windows hold a label; once a window is closed, its label can be used again.
    // find_window() takes the platform lock itself, so it must not be held here.
    if (find_window(properties.label)) return make_error("a window labelled " + properties.label + " is open");
    // Copied out first, because the properties are moved into the window on the next line.
    const std::optional<web::Url> initial = properties.url;
    auto window = std::make_shared<InMemoryWindow>(std::move(properties), failures.window_requests);
    {
        std::lock_guard hold(lock_);
        // The window must be listed before the initial navigation, which looks it up by label.
        windows_.push_back(window);
    }
    // Loading the initial URL passes the navigation hook like any other navigation.
    if (initial) (void)navigate(window->label(), initial->href());
    return std::shared_ptr<Window>(window);
}

std::shared_ptr<Window> InMemoryPlatform::find_window(std::string_view label) {
    std::lock_guard hold(lock_);
    for (const auto& window : windows_) {
        // closed() takes the window's lock while the platform lock is held. Keep that order: the
        // window's methods never take the platform lock, so the two cannot deadlock.
        if (window->label() == label && !window->closed()) return window;
    }
    return nullptr;
}

// Never returns. Everything a test wants to happen while the loop runs must happen in on_ready or
// drive_loop; after that a window left open ends in an abort, and otherwise the process exits with
// status 0.
void InMemoryPlatform::run_event_loop(std::function<void()> on_ready) {
    on_ready();
    if (drive_loop) drive_loop(*this);
    bool open = false;
    {
        std::lock_guard hold(lock_);
        for (const auto& window : windows_) open = open || !window->closed();
    }
    if (open) fatal("the in-memory event loop has nothing more to drive while a window is open");
    std::exit(0);
}

std::optional<NavigationDecision> InMemoryPlatform::navigate(std::string_view label, std::string_view url) {
    // The downcast holds because build_window() is the only place that adds to the list, and it
    // adds only this window type.
    const auto found = std::static_pointer_cast<InMemoryWindow>(find_window(label));
    if (!found) return std::nullopt;
    auto parsed = web::parse_url(url);
    if (!parsed) return std::nullopt;  // a web view never reports a URL it cannot parse
    // A window without a navigation hook allows everything. The hook runs with no lock held, so it
    // may use the window or the platform.
    NavigationDecision decision = NavigationDecision::allow;
    if (found->properties().on_navigation) decision = found->properties().on_navigation(*parsed);
    // The parsed form of the URL is logged, which can differ in spelling from the string passed
    // in. A refused navigation leaves both the log and the current URL untouched.
    if (decision == NavigationDecision::allow) found->record_navigation(std::string(parsed->href()));
    return decision;
}

std::optional<NewWindowResponse> InMemoryPlatform::request_new_window(std::string_view label, std::string_view url) {
    const auto found = std::static_pointer_cast<InMemoryWindow>(find_window(label));
    // A window without a new-window hook gives no value, unlike navigate(), which allows by
    // default. The request is not logged either; the hook's answer is the only result.
    if (!found || !found->properties().on_new_window) return std::nullopt;
    auto parsed = web::parse_url(url);
    if (!parsed) return std::nullopt;
    return found->properties().on_new_window(*parsed, NewWindowFeatures{std::make_shared<int>(0)});
}

bool InMemoryPlatform::deliver_handover(std::uint32_t kind, std::span<const std::uint8_t> data) {
    std::function<void(Launch)> on_handover;
    {
        std::lock_guard hold(lock_);
        on_handover = on_handover_;
    }
    if (!on_handover) return false;
    // Decoded only once a listener is known to exist. A false result does not tell a missing
    // listener from a payload that failed to decode.
    auto launch = decode_handover(kind, data);
    if (!launch) return false;
    on_handover(std::move(launch).value());
    return true;
}

bool InMemoryPlatform::second_launch(const Launch& launch) {
    // Goes through the real encoding and decoding rather than passing the launch straight on, so
    // the listener gets what survives the payload format.
    const auto data = encode_handover(launch);
    return deliver_handover(kHandoverKindArgs, data);
}

bool InMemoryPlatform::open_link(std::string_view link) {
    // Two arguments, the program path and the link, which is exactly the shape find_launch_link()
    // accepts.
    return second_launch(Launch{{std::string(kProgramPath), std::string(link)}, "C:\\Windows\\System32"});
}

bool InMemoryPlatform::activate_notification(const ActivationReport& report) {
    std::function<void(const ActivationReport&)> on_activation;
    {
        std::lock_guard hold(lock_);
        on_activation = on_activation_;
    }
    if (!on_activation) return false;
    // Capturing by reference works because the join below keeps both objects alive until the
    // thread ends. It also means the listener has finished when this returns.
    std::thread service_thread([&] { on_activation(report); });
    service_thread.join();
    return true;
}

bool InMemoryPlatform::report_update(const UpdateReady& ready) {
    std::function<void(const UpdateReady&)> on_ready;
    {
        std::lock_guard hold(lock_);
        on_ready = on_update_ready_;
    }
    if (!on_ready) return false;
    std::thread updater_thread([&] { on_ready(ready); });
    updater_thread.join();
    return true;
}

bool InMemoryPlatform::click_update_notice() {
    std::function<void()> on_click;
    {
        std::lock_guard hold(lock_);
        on_click = on_update_notice_click_;
    }
    if (!on_click) return false;
    // The handler stays stored, so the same notice can be clicked more than once.
    std::thread service_thread(on_click);
    service_thread.join();
    return true;
}

std::optional<CommandReply> InMemoryPlatform::call(const CallerContext& caller, std::string_view command,
                                                   std::string_view args_json) {
    // The handler runs on the calling thread, and the caller context is passed through unchecked;
    // any decision about it is the handler's.
    CommandHandler commands;
    {
        std::lock_guard hold(lock_);
        commands = commands_;
    }
    if (!commands) return std::nullopt;
    return commands(caller, command, args_json);
}

bool InMemoryPlatform::close_window(std::string_view label) {
    const auto found = std::static_pointer_cast<InMemoryWindow>(find_window(label));
    if (!found) return false;
    // Bypasses record(), so the close does not appear among the window's requests and works even
    // on a window set to refuse them.
    found->mark_closed();
    return true;
}

std::shared_ptr<InMemoryWindow> InMemoryPlatform::built_window(std::string_view label) const {
    std::lock_guard hold(lock_);
    for (const auto& window : windows_) {
        // The first window built under the label wins, so after a label is reused this still
        // returns the earlier, closed one.
        if (window->label() == label) return window;
    }
    return nullptr;
}

std::size_t InMemoryPlatform::built_window_count() const {
    std::lock_guard hold(lock_);
    return windows_.size();
}

std::vector<OpenedUrl> InMemoryPlatform::opened_urls() const {
    std::lock_guard hold(lock_);
    return opened_urls_;
}

std::vector<std::string> InMemoryPlatform::registered_schemes() const {
    std::lock_guard hold(lock_);
    return registered_schemes_;
}

std::vector<Notification> InMemoryPlatform::shown_notifications() const {
    std::lock_guard hold(lock_);
    return shown_notifications_;
}

std::vector<UpdateNotice> InMemoryPlatform::shown_update_notices() const {
    std::lock_guard hold(lock_);
    return shown_update_notices_;
}

int InMemoryPlatform::restarts() const {
    std::lock_guard hold(lock_);
    return restarts_;
}

std::vector<std::size_t> InMemoryPlatform::thread_stack_sizes() const {
    std::lock_guard hold(lock_);
    return thread_stack_sizes_;
}

std::vector<std::vector<std::uint8_t>> InMemoryPlatform::random_fills() const {
    std::lock_guard hold(lock_);
    return random_fills_;
}

std::string InMemoryPlatform::single_instance_identifier() const {
    std::lock_guard hold(lock_);
    return identifier_;
}

}  // namespace vanto::shell
