/*
 * Collects the shell's services into a description, builds the settings on a second thread, and
 * gives both to build_shell before entering the event loop. Each step uses what the one before it
 * produced, so the code after a check relies on platform.fatal not returning.
 */
#include "app/run.h"

#include <optional>

#include "app/second_launch.h"
#include "app/set_up.h"
#include "config/app_settings.h"
#include "signin/login.h"

namespace vanto::app {

std::unique_ptr<shell::ShellCore> start_up(shell::Platform& platform) {
    shell::ShellDescription description;
    description.add_single_instance(on_second_launch, /*hand_launch_to_link_scheme=*/true);
    description.add_link_scheme();
    description.add_notification();
    description.add_url_opener();
    description.add_updater();
    description.add_state(std::make_shared<signin::Login>());
    description.add_set_up(set_up);

    // Empty means the thread stored nothing, while a stored Result may still carry an error; the
    // two cases are checked in that order below.
    std::optional<Result<config::AppSettings>> built;
    // The lambda fills built by reference, so the thread must have finished by the time
    // run_on_thread returns.
    auto thread = platform.run_on_thread(kConfigurationThreadStack, [&platform, &built] {
        built.emplace(config::build_app_settings(platform.load_window_icon()));
    });
    if (!thread) platform.fatal("unable to create thread with 8MiB stack: " + thread.error().message);
    if (!built) platform.fatal("the configuration thread ended without building the configuration");
    if (!*built) platform.fatal("error while building the configuration of VANTO: " + built->error().message);
    auto settings = std::make_shared<const config::AppSettings>(std::move(*built).value());

    auto shell = shell::build_shell(platform, std::move(description), std::move(settings));
    if (!shell) platform.fatal("error while running VANTO: " + shell.error().message);
    return std::move(shell).value();
}

void run(shell::Platform& platform) {
    // The shell lives until the process ends inside the event loop.
    std::unique_ptr<shell::ShellCore> shell = start_up(platform);
    shell->run();
}

}  // namespace vanto::app
