#include "shell/contract/platform.h"

namespace vanto::shell {

namespace {

// A window shell that brings no updater of its own: the shell keeps running the
// version it has, and a page asking for a restart is told why it cannot have one.
Error no_updater() { return Error{"this window shell has no updater"}; }

}  // namespace

Result<void> Platform::start_updates(std::function<void(const UpdateReady&)>) { return no_updater(); }

Result<void> Platform::show_update_notice(const UpdateNotice&, std::function<void()>) { return no_updater(); }

Result<void> Platform::restart_into_update() { return no_updater(); }

}  // namespace vanto::shell
