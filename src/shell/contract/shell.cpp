#include "shell/contract/shell.h"

#include <cstdlib>

#include "config/app_settings.h"
#include "shell/commands/commands.h"

namespace vanto::shell {

ShellCore::ShellCore(Platform& platform, ShellDescription description,
                     std::shared_ptr<const config::AppSettings> settings)
    : platform_(platform), description_(std::move(description)), settings_(std::move(settings)) {}

Result<std::unique_ptr<ShellCore>> build_shell(Platform& platform, ShellDescription description,
                                               std::shared_ptr<const config::AppSettings> settings) {
    auto core = std::make_unique<ShellCore>(platform, std::move(description), std::move(settings));
    const AppHandle app = core->handle();
    auto loop = platform.create_event_loop(*core->settings_, [app](const CallerContext& caller,
                                                                   std::string_view command,
                                                                   std::string_view args_json) {
        return dispatch_command(app, caller, command, args_json);
    });
    if (!loop) return loop.error();
    auto started = core->start_services();
    if (!started) return started.error();
    return core;
}

Result<void> ShellCore::start_services() {
    const config::AppSettings& settings = *settings_;
    for (const ServiceEntry& service : description_.services_) {
        switch (service.kind) {
        case ServiceKind::single_instance: {
            auto started = platform_.start_single_instance(
                settings.identifier, [this](Launch launch) { on_handover(std::move(launch)); });
            if (!started) return started;
            break;
        }
        case ServiceKind::link_scheme:
            link_scheme_ = std::make_unique<LinkSchemeService>(platform_, settings.desktop_schemes,
                                                               settings.identifier);
            link_scheme_->check_launch(platform_.this_launch().args);
            break;
        case ServiceKind::notification: {
            notifications_ = std::make_unique<NotificationService>(platform_);
            auto started = platform_.start_notifications(
                settings.identifier,
                [this](const ActivationReport& report) { notifications_->report_activation(report); });
            if (!started) return started;
            break;
        }
        case ServiceKind::url_opener:
            url_opener_ = true;
            break;
        case ServiceKind::updater:
            updater_ = std::make_unique<UpdaterService>(platform_);
            updater_->start(handle());
            break;
        }
    }
    return success();
}

void ShellCore::on_handover(Launch launch) {
    for (const ServiceEntry& service : description_.services_) {
        if (service.kind != ServiceKind::single_instance) continue;
        if (service.hand_launch_to_link_scheme && link_scheme_) link_scheme_->check_launch(launch.args);
        if (service.on_second_launch) service.on_second_launch(handle(), launch.args, launch.working_directory);
    }
}

// A platform whose noreturn operation returns has broken the contract; the
// abort after each such call keeps that from going on unnoticed.
void ShellCore::run() {
    platform_.run_event_loop([this] { on_event_loop_ready(); });
    std::abort();
}

void ShellCore::on_event_loop_ready() {
    if (!description_.set_up_) return;
    auto set_up = description_.set_up_(handle());
    if (!set_up) platform_.fatal("error while setting up VANTO: " + set_up.error().message);
}

void ShellCore::missing_service(std::string_view name) const {
    platform_.fatal("the " + std::string(name) + " service was not added to the shell");
    std::abort();
}

std::shared_ptr<Window> AppHandle::window(std::string_view label) const { return core_->platform_.find_window(label); }

LinkSchemeService& AppHandle::link_scheme() const {
    if (!core_->link_scheme_) core_->missing_service("link-scheme");
    return *core_->link_scheme_;
}

NotificationService& AppHandle::notifications() const {
    if (!core_->notifications_) core_->missing_service("notification");
    return *core_->notifications_;
}

EventSubscriptions& AppHandle::events() const { return core_->events_; }

UpdaterService& AppHandle::updater() const {
    if (!core_->updater_) core_->missing_service("updater");
    return *core_->updater_;
}

Result<void> AppHandle::open_url(const std::string& url, const std::optional<std::string>& with) const {
    if (!core_->url_opener_) core_->missing_service("URL opener");
    return core_->platform_.open_url(url, with);
}

void AppHandle::fill_random(std::span<std::uint8_t> out) const { core_->platform_.fill_random(out); }

const config::AppSettings& AppHandle::settings() const { return *core_->settings_; }

Platform& AppHandle::platform() const { return core_->platform_; }

void AppHandle::fatal(std::string_view message) const {
    core_->platform_.fatal(message);
    std::abort();
}

}  // namespace vanto::shell
