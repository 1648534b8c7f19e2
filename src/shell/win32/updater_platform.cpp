// The platform's updater calls (Win32Platform's, declared in platform.h),
// built only with the updater.

#include "config/app_settings.h"
#include "shell/win32/os_error.h"
#include "shell/win32/platform.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {
namespace {

UpdaterOptions updater_options(const config::AppSettings& settings, std::wstring folder) {
    UpdaterOptions options;
    options.product_name = settings.product_name;
    options.version = settings.version;
    options.running_version = settings.parsed_version;
    options.identifier = settings.identifier;
    options.service_host = settings.service_host;
    options.data_folder = std::move(folder);
    options.log = [](const std::string& line) {
        if (auto wide = to_utf16("vanto: " + line + "\n")) ::OutputDebugStringW(wide->c_str());
    };
    return options;
}

}  // namespace

void Win32Platform::keep_updater_options(const config::AppSettings& settings) {
    auto folder = user_data_folder(settings.identifier);
    if (!folder || !state_) return;
    updater_options_ = updater_options(settings, std::move(folder).value());
    updater_options_->state = state_;
    updater_options_->random = [this] {
        std::uint32_t value = 0;
        fill_random(std::span(reinterpret_cast<std::uint8_t*>(&value), sizeof value));
        return value;
    };
}

void Win32Platform::note_failed_start() {
    if (page_shown_.load()) return;
    if (updater_) {
        updater_->note_failed_start();
        return;
    }
    // A start that failed before the updater was made.
    if (!updater_options_) return;
    if (auto updater = Win32Updater::create(*updater_options_)) (*updater)->note_failed_start();
}

Result<void> Win32Platform::start_updates(std::function<void(const UpdateReady&)> on_ready) {
    if (!updater_options_) return make_error("updates start once the event loop exists");
    UpdaterOptions options = *updater_options_;
    options.random = [this] {
        std::uint32_t value = 0;
        fill_random(std::span(reinterpret_cast<std::uint8_t*>(&value), sizeof value));
        return value;
    };
    auto updater = Win32Updater::create(std::move(options));
    if (!updater) return updater.error();
    updater_ = std::move(updater).value();
    // A version that keeps failing to start goes back to the one before,
    // whatever the policy says of new ones.
    if (updater_->go_back_if_due()) ::ExitProcess(0);
    if (updates_turned_off_by_policy(updater_options_->identifier)) {
        updater_.reset();
        return make_error("updates are turned off by policy");
    }
    updater_->start(std::move(on_ready));
    return success();
}

Result<void> Win32Platform::show_update_notice(const UpdateNotice& notice, std::function<void()> on_click) {
    if (!toasts_) return make_error("the notification service has not been started");
    toasts_->post_notice(notice.title, notice.body, std::move(on_click));
    return success();
}

Result<void> Win32Platform::restart_into_update() {
    if (!updater_ || !updater_->ready_version()) return make_error("no update is ready");
    restart_after_update_.store(true);
    // Each window closes as if the user closed it (its place and size are
    // kept); the last one ends the loop, and on_quit starts the installer.
    std::lock_guard hold(windows_lock_);
    for (const auto& window : windows_) {
        if (const HWND handle = window->handle()) ::PostMessageW(handle, WM_CLOSE, 0, 0);
    }
    return success();
}

void Win32Platform::on_quit() {
    if (!updater_ || !updater_->ready_version()) return;
    if (auto started = updater_->start_installer(restart_after_update_.load()); !started) {
        if (auto wide = to_utf16("vanto: the update was not applied: " + started.error().message + "\n")) {
            ::OutputDebugStringW(wide->c_str());
        }
    }
}

}  // namespace vanto::shell::win32
