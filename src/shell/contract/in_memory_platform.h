#pragma once

// A window shell that lives in memory: it implements the platform contract
// for tests, records every request the shell makes of it, and lets a test
// play the user, the operating system and the pages.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/contract/platform.h"

namespace vanto::shell {

enum class WindowRequestKind {
    navigate,  // a top-level navigation the hook allowed; `text` is the URL
    unminimize,
    show,
    set_focus,
    eval,  // `text` is the script
    close,
    minimize,
    toggle_maximize,
    is_maximized,
    start_dragging,
    set_badge,  // `text` is the badge's description ("7 unread"; "" clears it)
};

struct WindowRequest {
    WindowRequestKind kind;
    std::string text;

    friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
};

class InMemoryWindow final : public Window {
public:
    InMemoryWindow(WindowProperties properties, bool fail_requests);

    const std::string& label() const override { return properties_.label; }
    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> set_focus() override;
    Result<void> eval(std::string script) override;
    std::optional<std::string> top_level_origin() override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> toggle_maximize() override;
    Result<bool> is_maximized() override;
    Result<void> start_dragging() override;
    Result<void> set_badge(const Badge& badge) override;

    const WindowProperties& properties() const { return properties_; }
    // The engine showing `url` at the top without asking the hook, as it
    // would for a document a frame forced on it; recorded as no request.
    void show_document(std::string url);
    // Every request in the order made, a navigation the hook allowed included.
    std::vector<WindowRequest> requests() const;
    std::vector<std::string> evaluated_scripts() const;
    std::optional<std::string> current_url() const;
    bool closed() const;
    bool minimized() const;

private:
    friend class InMemoryPlatform;
    Result<void> record(WindowRequestKind kind, std::string text = {});
    void mark_closed();
    void record_navigation(std::string url);

    const WindowProperties properties_;
    const bool fail_requests_;
    mutable std::mutex lock_;
    std::vector<WindowRequest> requests_;
    std::optional<std::string> current_url_;
    bool closed_ = false;
    bool minimized_ = false;
    bool maximized_ = false;
};

// What a test can make fail. Each set message becomes the error of that operation.
struct InMemoryFailures {
    std::optional<std::string> create_event_loop;
    std::optional<std::string> run_on_thread;
    std::optional<std::string> start_notifications;
    std::optional<std::string> register_link_scheme;
    std::optional<std::string> show_notification;
    std::optional<std::string> open_url;
    std::optional<std::string> build_window;
    std::optional<std::string> start_updates;
    std::optional<std::string> show_update_notice;
    std::optional<std::string> restart_into_update;
    bool window_requests = false;  // every request on a built window fails
    bool other_instance_running = false;
};

struct OpenedUrl {
    std::string url;
    std::optional<std::string> with;

    friend bool operator==(const OpenedUrl&, const OpenedUrl&) = default;
};

class InMemoryPlatform final : public Platform {
public:
    static constexpr std::string_view kProgramPath = "C:\\Program Files\\VANTO\\vanto.exe";

    explicit InMemoryPlatform(Launch launch = Launch{{std::string(kProgramPath)}, "C:\\Users\\user"});

    // Set before start-up.
    InMemoryFailures failures;
    std::string os = "windows";
    std::optional<config::WindowIcon> icon;
    // Run by `run_event_loop` after its `on_ready`, on the same thread; the
    // loop then ends the process: status 0 when no window is left open.
    std::function<void(InMemoryPlatform&)> drive_loop;

    // The contract.
    std::string_view os_name() const override { return os; }
    Launch this_launch() const override { return launch_; }
    [[noreturn]] void fatal(std::string_view message) override;
    Result<void> run_on_thread(std::size_t stack_size, std::function<void()> work) override;
    std::optional<config::WindowIcon> load_window_icon() override { return icon; }
    void fill_random(std::span<std::uint8_t> out) override;
    Result<void> create_event_loop(const config::AppSettings& settings, CommandHandler commands) override;
    Result<void> start_single_instance(const std::string& identifier,
                                       std::function<void(Launch)> on_handover) override;
    Result<void> register_link_scheme(const std::string& scheme, const std::string& identifier) override;
    Result<void> start_notifications(const std::string& identifier,
                                     std::function<void(const ActivationReport&)> on_activation) override;
    Result<void> show_notification(const Notification& notification) override;
    Result<void> open_url(const std::string& url, const std::optional<std::string>& with) override;
    Result<void> start_updates(std::function<void(const UpdateReady&)> on_ready) override;
    Result<void> show_update_notice(const UpdateNotice& notice, std::function<void()> on_click) override;
    Result<void> restart_into_update() override;
    Result<std::shared_ptr<Window>> build_window(WindowProperties properties) override;
    std::shared_ptr<Window> find_window(std::string_view label) override;
    [[noreturn]] void run_event_loop(std::function<void()> on_ready) override;

    // Driving, as the user, the OS and the pages would. Each returns nothing
    // when there is no such window or no listener to drive.
    // A top-level navigation: asks the navigation hook, and on allow records the URL.
    std::optional<NavigationDecision> navigate(std::string_view label, std::string_view url);
    std::optional<NewWindowResponse> request_new_window(std::string_view label, std::string_view url);
    // A hand-over received by the single-instance service, on this (the main) thread.
    // False when the payload is not handled (an unknown kind) or no instance listens.
    bool deliver_handover(std::uint32_t kind, std::span<const std::uint8_t> data);
    bool second_launch(const Launch& launch);
    // The OS opening `link`: a second launch with the link as its only argument.
    bool open_link(std::string_view link);
    // The notification service reporting an activation, from a thread of its own.
    bool activate_notification(const ActivationReport& report);
    // The updater reporting a new version in place, from a thread of its own.
    bool report_update(const UpdateReady& ready);
    // The user clicking the last update notice shown, on the notification service's thread.
    bool click_update_notice();
    std::optional<CommandReply> call(const CallerContext& caller, std::string_view command,
                                     std::string_view args_json);
    // The user closing the window (Alt+F4, the taskbar).
    bool close_window(std::string_view label);

    // Records.
    std::shared_ptr<InMemoryWindow> built_window(std::string_view label) const;  // closed ones too
    std::size_t built_window_count() const;
    std::vector<OpenedUrl> opened_urls() const;
    std::vector<std::string> registered_schemes() const;
    std::vector<Notification> shown_notifications() const;
    std::vector<UpdateNotice> shown_update_notices() const;
    int restarts() const;  // calls of restart_into_update, the failed ones included
    std::vector<std::size_t> thread_stack_sizes() const;
    std::vector<std::vector<std::uint8_t>> random_fills() const;
    std::string single_instance_identifier() const;

private:
    Launch launch_;
    mutable std::mutex lock_;
    CommandHandler commands_;
    std::function<void(Launch)> on_handover_;
    std::function<void(const ActivationReport&)> on_activation_;
    std::vector<std::shared_ptr<InMemoryWindow>> windows_;
    std::vector<OpenedUrl> opened_urls_;
    std::vector<std::string> registered_schemes_;
    std::vector<Notification> shown_notifications_;
    std::function<void(const UpdateReady&)> on_update_ready_;
    std::vector<UpdateNotice> shown_update_notices_;
    std::function<void()> on_update_notice_click_;
    int restarts_ = 0;
    std::vector<std::size_t> thread_stack_sizes_;
    std::vector<std::vector<std::uint8_t>> random_fills_;
    std::string identifier_;
    std::uint8_t next_random_ = 0;
};

}  // namespace vanto::shell
