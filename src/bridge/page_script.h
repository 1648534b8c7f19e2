#pragma once

// Fitting the desktop API script to this build before it is injected.

#include <string>
#include <string_view>

namespace vanto::bridge {

inline constexpr std::string_view kPlatformPlaceholder = "__VANTO_PLATFORM__";
inline constexpr std::string_view kVersionPlaceholder = "__VANTO_VERSION__";

// Every platform placeholder in `script` filled with `os_name`, then every
// version placeholder in the result with `version` (see fill_placeholder).
std::string prepare_page_script(std::string_view script, std::string_view os_name, std::string_view version);

}  // namespace vanto::bridge
