#pragma once

// Single-instance service, first form: every launch is the first instance.
// The application runs with G_APPLICATION_NON_UNIQUE, so nothing is handed
// over yet; a launch that finds another instance running will be recognised
// here once the service is complete.

#include <functional>
#include <string>

#include "shell/services.h"
#include "web/result.h"

namespace vanto::shell::gtk {

Result<void> start_single_instance_always_first(const std::string& identifier,
                                                std::function<void(Launch)> on_handover);

}  // namespace vanto::shell::gtk
