#pragma once

// A demo or test build trusts one compiled-in certificate for the service host
// (a self-signed one for a local service), and a test build for the hosts that
// stand in for third-party sites; a release build compiles none in and trusts
// the system store only.

#include <webkit/webkit.h>

#include <string>

#include "web/result.h"

namespace vanto::shell::gtk {

Result<void> trust_compiled_in_certificate(WebKitNetworkSession* session, const std::string& host);

}  // namespace vanto::shell::gtk
