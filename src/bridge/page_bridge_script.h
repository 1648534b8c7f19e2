#pragma once

// The script injected ahead of every page of the main window. It is handed
// out raw: the window set-up substitutes the platform and version placeholders
// itself, so that one embedded text serves every platform build.

#include <string_view>

namespace vanto::bridge {

// The embedded text, both placeholders ("__PLATFORM__", "__VERSION__") intact.
std::string_view page_bridge_script_text() noexcept;

}  // namespace vanto::bridge
