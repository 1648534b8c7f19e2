#pragma once

// Hands a URL to the handler the user chose for its scheme (the default
// browser, mail program, ...), or to a named application.

#include <optional>
#include <string>

#include "web/result.h"

namespace vanto::shell::win32 {

// ShellExecuteW with the verb "open" and the URL's UTF-16 text; with
// `application`, that program is started with the URL as its argument.
Result<void> open_url_with_shell(const std::string& url, const std::optional<std::string>& application);

}  // namespace vanto::shell::win32
