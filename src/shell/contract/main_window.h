#pragma once

#include <string_view>

namespace vanto::shell {

// The shell's one window. Every handler finds it again by this label when it
// needs it, and finds nothing once it has been closed.
inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace vanto::shell
