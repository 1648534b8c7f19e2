/*
 * Answers a second launch by raising the main window, and does nothing when no window has that
 * label.
 */
#include "app/second_launch.h"

#include "shell/contract/main_window.h"

namespace vanto::app {

void on_second_launch(const shell::AppHandle& app, const std::vector<std::string>&, const std::string&) {
    if (const auto window = app.window(shell::kMainWindowLabel)) shell::bring_to_front(*window);
}

}  // namespace vanto::app
