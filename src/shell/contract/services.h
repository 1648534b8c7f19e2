#pragma once

// Records exchanged with the platform services.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "web/url.h"

namespace vanto::shell {

// A launch of the executable: its argument list (program path first) and
// working directory. A second launch hands this record to the running instance.
struct Launch {
    std::vector<std::string> args;
    std::string working_directory;
};

// A notification as a page asked for it and as the service remembers it.
struct Notification {
    std::int32_t id = 0;
    std::string title;
    std::string body;
};

// One activation of a notification the service showed.
struct ActivationReport {
    std::string action;                 // "tap" for the notification's body
    std::optional<Notification> data;   // as it was shown, when the service still has it
    std::optional<std::string> input;   // text typed into the notification, if any
};

using ActivationListener = std::function<void(const ActivationReport&)>;
using OpenedLinkListener = std::function<void(const std::vector<web::Url>&)>;

}  // namespace vanto::shell
