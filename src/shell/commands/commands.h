#pragma once

// The page-to-shell commands: the permission decision for the calling frame,
// then the command itself.

#include <string_view>

#include "shell/contract/platform.h"

namespace vanto::shell {

class AppHandle;

CommandReply dispatch_command(const AppHandle& app, const CallerContext& caller, std::string_view command,
                              std::string_view args_json);

}  // namespace vanto::shell
