#pragma once

// Reports a click on an OS notification back into the page that showed it.

#include <cstdint>
#include <string>

#include "shell/contract/services.h"

namespace vanto::shell {
class AppHandle;
}

namespace vanto::bridge {

// The script that fires "vanto:note-click" in the page with `id` as a number.
std::string note_click_script(std::int32_t id);

// The notification service's activation listener; runs on the service's own
// thread. For a click on a notification's body: bring the main window
// forward, then fire the click in its page; a click the report carries no
// notification for only brings the window forward. Everything else is ignored.
void note_clicked(const shell::AppHandle& app, const shell::ActivationReport& report);

}  // namespace vanto::bridge
