#pragma once

// What the user and the page are told of a ready update, in the product's
// words, the same for every window shell.

#include <string>
#include <string_view>

#include "shell/contract/services.h"

namespace vanto::shell {

// The page event, fired on the top document's window with {"version": ...} as its detail.
inline constexpr std::string_view kUpdateReadyEvent = "vanto:update-ready";

// The OS notification: for an installer the shell fetched, "<product> <version>
// is ready" / "Restart <product> to use it."; for files the package manager
// replaced, "<product> was updated" / "Restart <product> to use the new version."
UpdateNotice update_notice(const UpdateReady& ready, std::string_view product_name);

// The script that fires the page event; the version is null when the new files do not say.
std::string update_ready_script(const UpdateReady& ready);

}  // namespace vanto::shell
