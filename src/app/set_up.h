#pragma once

// The set-up step: the main window and the listeners of the services that
// report events from outside it.

#include "shell/contract/shell.h"
#include "shell/contract/window.h"
#include "web/result.h"

namespace vanto::app {

// The main window as it is built, before the platform sees it.
shell::WindowProperties main_window_properties(const shell::AppHandle& app, web::Url initial_url);

// Runs once on the main thread when the event loop is ready: builds the main
// window on its first page (first_page_url), then registers the notification
// relay, the link schemes, the sign-in completion and the open links. A failure is returned; the caller treats it as fatal.
Result<void> set_up(const shell::AppHandle& app);

}  // namespace vanto::app
