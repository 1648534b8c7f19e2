#pragma once

// The URL opener: hands a URL to the desktop's default handler for its scheme
// (x-scheme-handler/<scheme> in the user's MIME associations), or to a named
// application. User-interface thread.

#include <optional>
#include <string>

#include "web/result.h"

namespace vanto::shell::gtk {

Result<void> open_with_default_handler(const std::string& url, const std::optional<std::string>& application);

}  // namespace vanto::shell::gtk
