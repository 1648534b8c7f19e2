#pragma once

// The public suffix list as Debian's libpsl holds it (https://publicsuffix.org/), for the portable rules that need
// a host's registrable domain.

#include <string>
#include <string_view>

namespace vanto::shell::gtk {

// The registrable domain of the host name `host` ("news.example.co.uk" -> "example.co.uk"); "" for a public suffix
// itself or a name the list places under no suffix. Fits RegistrableDomainOf (frame_refusals.h).
std::string registrable_domain(std::string_view host);

}  // namespace vanto::shell::gtk
