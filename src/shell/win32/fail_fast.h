#pragma once

// The fatal path: one message on standard error, then the OS fail-fast
// mechanism ends the process at once, with no unwinding and no clean-up.

#include <string_view>

namespace vanto::shell::win32 {

// Writes `message` and a line feed to the standard error handle (a GUI
// process may have none; then nothing is written), then raises
// FAST_FAIL_FATAL_APP_EXIT, so the process ends with status 0xC0000409.
[[noreturn]] void fail_fast(std::string_view message) noexcept;

}  // namespace vanto::shell::win32
