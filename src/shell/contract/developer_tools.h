#pragma once

namespace vanto::shell {

// Whether this build keeps the engine's developer tools (its inspector, the menu's
// "Inspect", F12 and Ctrl+Shift+I) for the service's developers: a Debug build,
// unless turned off (VANTO_DEVELOPER_TOOLS, defined for the window shells).
// Not inline: each translation unit keeps its own copy, as its build defines it.
constexpr bool kDeveloperTools =
#ifdef VANTO_DEVELOPER_TOOLS
    true;
#else
    false;
#endif

}  // namespace vanto::shell
