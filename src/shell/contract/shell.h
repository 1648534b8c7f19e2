#pragma once

// The shell description, the application handle, and building and running a
// shell on a platform.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/contract/event_subscriptions.h"
#include "shell/contract/link_scheme_service.h"
#include "shell/contract/notification_service.h"
#include "shell/contract/platform.h"
#include "shell/contract/window.h"
#include "shell/contract/updater_service.h"
#include "web/result.h"

namespace vanto::shell {

class AppHandle;

using HandoverListener =
    std::function<void(const AppHandle& app, const std::vector<std::string>& args, const std::string& working_directory)>;
using SetUpStep = std::function<Result<void>(const AppHandle& app)>;
// What answers the pages' calls; the commands themselves sit above the contract.
using CommandDispatch = std::function<CommandReply(const AppHandle& app, const CallerContext& caller,
                                                   std::string_view command, std::string_view args_json)>;

enum class ServiceKind { single_instance, link_scheme, notification, url_opener, updater };

struct ServiceEntry {
    ServiceKind kind;
    // Single-instance service only.
    HandoverListener on_handover;
    bool hand_launch_to_link_scheme = false;
};

// What to assemble; recording it starts nothing.
class ShellDescription {
public:
    void add_single_instance(HandoverListener on_handover, bool hand_launch_to_link_scheme) {
        services_.push_back({ServiceKind::single_instance, std::move(on_handover), hand_launch_to_link_scheme});
    }
    void add_link_scheme() { services_.push_back({ServiceKind::link_scheme, {}, false}); }
    void add_notification() { services_.push_back({ServiceKind::notification, {}, false}); }
    void add_url_opener() { services_.push_back({ServiceKind::url_opener, {}, false}); }
    void add_updater() { services_.push_back({ServiceKind::updater, {}, false}); }

    template <typename T>
    void add_state(std::shared_ptr<T> state) {
        state_ = std::move(state);
        state_type_ = typeid(T);
    }
    void add_set_up(SetUpStep step) { set_up_ = std::move(step); }
    // Without it every page call is refused.
    void add_commands(CommandDispatch dispatch) { commands_ = std::move(dispatch); }

    const std::vector<ServiceEntry>& services() const { return services_; }

private:
    friend class ShellCore;
    friend class AppHandle;
    std::vector<ServiceEntry> services_;
    std::shared_ptr<void> state_;
    std::type_index state_type_ = typeid(void);
    SetUpStep set_up_;
    CommandDispatch commands_;
};

class ShellCore;

// A cheap copyable handle to the running shell. It stays valid as long as the
// shell built by `build_shell` lives, which in the real shells is the process.
class AppHandle {
public:
    explicit AppHandle(ShellCore* core) : core_(core) {}

    std::shared_ptr<Window> window(std::string_view label) const;

    // The shell state record; asking for another type is a broken invariant.
    template <typename T>
    T& state() const;

    LinkSchemeService& link_scheme() const;
    NotificationService& notifications() const;
    EventSubscriptions& events() const;
    UpdaterService& updater() const;
    Result<void> open_url(const std::string& url, const std::optional<std::string>& with = std::nullopt) const;
    void fill_random(std::span<std::uint8_t> out) const;
    const config::AppSettings& settings() const;
    Platform& platform() const;
    [[noreturn]] void fatal(std::string_view message) const;

private:
    ShellCore* core_;
};

class ShellCore {
public:
    ShellCore(Platform& platform, ShellDescription description, std::shared_ptr<const config::AppSettings> settings);
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;

    AppHandle handle() { return AppHandle(this); }

    // Runs the event loop; `set_up` runs once when it is ready, and its
    // failure is fatal. Never returns.
    [[noreturn]] void run();

    // What the loop does once it is ready: the set-up step, whose failure is
    // fatal. A test shell that drives the loop itself calls this in its place.
    void on_event_loop_ready();

private:
    friend class AppHandle;
    friend Result<std::unique_ptr<ShellCore>> build_shell(Platform&, ShellDescription,
                                                          std::shared_ptr<const config::AppSettings>);
    Result<void> start_services();
    CommandReply answer_call(const CallerContext& caller, std::string_view command, std::string_view args_json);
    void on_handover(Launch launch);
    [[noreturn]] void missing_service(std::string_view name) const;

    Platform& platform_;
    ShellDescription description_;
    std::shared_ptr<const config::AppSettings> settings_;
    std::unique_ptr<LinkSchemeService> link_scheme_;
    std::unique_ptr<NotificationService> notifications_;
    bool url_opener_ = false;
    std::unique_ptr<UpdaterService> updater_;
    EventSubscriptions events_;
};

// Creates the event loop and starts the described services in their order.
// A launch that finds another instance running ends inside, with status 0.
Result<std::unique_ptr<ShellCore>> build_shell(Platform& platform, ShellDescription description,
                                               std::shared_ptr<const config::AppSettings> settings);

template <typename T>
T& AppHandle::state() const {
    if (core_->description_.state_type_ != std::type_index(typeid(T))) fatal("shell state of an unexpected type");
    return *static_cast<T*>(core_->description_.state_.get());
}

}  // namespace vanto::shell
