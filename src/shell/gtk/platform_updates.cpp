// GtkPlatform's updater: the package manager's new files (package_updates),
// the notice of them, and the restart into them.

#include <iostream>

#include "shell/gtk/platform.h"

namespace vanto::shell::gtk {

Result<void> GtkPlatform::start_updates(std::function<void(const UpdateReady&)> on_ready) {
    auto started = PackageUpdates::start(std::move(on_ready));
    if (!started) return started.error();
    package_updates_ = std::move(started).value();
    return success();
}

Result<void> GtkPlatform::show_update_notice(const UpdateNotice& notice, std::function<void()> on_click) {
    if (!notifications_) return make_error("the notification service has not been started");
    notifications_->post_notice(notice.title, notice.body, std::move(on_click));
    return success();
}

// As the user would: the windows close (each keeps its size and place), this
// instance gives up its name, and the new executable starts as the next
// launch would and takes the name over. This process then ends as it does
// when its last window closes, once its downloads have ended.
Result<void> GtkPlatform::restart_into_update() {
    if (!package_updates_) return make_error("the updater has not been started");
    auto startable = package_updates_->check_executable();
    if (!startable) return startable;
    queue_.post([this] {
        std::vector<std::shared_ptr<MainWindow>> open;
        {
            std::lock_guard hold(windows_lock_);
            for (const auto& [label, window] : windows_) open.push_back(window);
        }
        restart_pending_ = true;
        if (open.empty()) {
            // No window: the instance was given up already.
            start_pending_restart();
            return;
        }
        for (const auto& window : open) (void)window->close();
    });
    return success();
}

void GtkPlatform::start_pending_restart() {
    if (!restart_pending_ || !package_updates_) return;
    restart_pending_ = false;
    auto started = package_updates_->start_new_version();
    if (!started) std::cerr << "error while restarting VANTO: " << started.error().message << std::endl;
}

}  // namespace vanto::shell::gtk
