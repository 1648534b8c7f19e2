#pragma once

// Link-scheme registration with the desktop, first form: accepts the request
// and writes nothing, so links of the scheme do not yet reach the shell from
// outside. The full form writes a desktop entry and the user's MIME
// association for x-scheme-handler/<scheme>.

#include <string>

#include "web/result.h"

namespace vanto::shell::gtk {

Result<void> register_link_scheme_not_yet(const std::string& scheme, const std::string& identifier);

}  // namespace vanto::shell::gtk
