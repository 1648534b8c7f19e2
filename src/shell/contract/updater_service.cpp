#include "shell/contract/updater_service.h"

#include "config/app_settings.h"
#include "shell/contract/main_window.h"
#include "shell/contract/platform.h"
#include "shell/contract/shell.h"
#include "shell/contract/update_notice.h"

namespace vanto::shell {

void UpdaterService::start(const AppHandle& app) {
    (void)platform_.start_updates([this, app](const UpdateReady& ready) { report_ready(app, ready); });
}

void UpdaterService::report_ready(const AppHandle& app, const UpdateReady& ready) {
    {
        std::lock_guard hold(lock_);
        if (ready_ && ready_->way == ready.way && ready_->version == ready.version) return;
        ready_ = ready;
    }
    // Without a notification server the page still learns of it; the notice is
    // the shell's own, so its click restarts instead of reaching a page.
    (void)platform_.show_update_notice(update_notice(ready, app.settings().product_name),
                                       [this] { (void)restart(); });
    if (const auto window = app.window(kMainWindowLabel)) (void)window->eval(update_ready_script(ready));
}

std::optional<UpdateReady> UpdaterService::ready() const {
    std::lock_guard hold(lock_);
    return ready_;
}

Result<void> UpdaterService::restart() {
    if (!ready()) return make_error("no update is ready");
    return platform_.restart_into_update();
}

}  // namespace vanto::shell
