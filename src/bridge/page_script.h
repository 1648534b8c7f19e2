#pragma once

// Fitting the desktop API script to this build before it is injected.

#include <string>
#include <string_view>

namespace vanto::bridge {

// Every "__PLATFORM__" in `script` replaced by `os_name`, then every
// "__VERSION__" in the result replaced by `version`: left to right, without
// overlap, the replacements inserted as they are.
std::string prepare_page_script(std::string_view script, std::string_view os_name, std::string_view version);

}  // namespace vanto::bridge
