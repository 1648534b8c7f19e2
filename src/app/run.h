#pragma once

// The start-up routine: assembles the shell, builds the configuration, starts
// the services and hands over to the event loop.

#include <cstddef>
#include <memory>

#include "shell/contract/platform.h"
#include "shell/contract/shell.h"

namespace vanto::app {

// The configuration is built on a thread of its own with this stack.
inline constexpr std::size_t kConfigurationThreadStack = 8388608;

// Every start-up step up to the event loop: the shell description, the
// configuration record and the built shell with its four services started.
// Every failure is fatal; a launch that finds another instance running ends
// inside, with status 0.
std::unique_ptr<shell::ShellCore> start_up(shell::Platform& platform);

// The process entry's only call: start-up, then the event loop, which ends
// the process.
[[noreturn]] void run(shell::Platform& platform);

}  // namespace vanto::app
