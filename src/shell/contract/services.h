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

// How a new version of the shell came to be in place, waiting for a restart.
enum class UpdateWay {
    installer_ready,   // the shell fetched and verified an installer of its own
    package_replaced,  // the system's package manager replaced the installed files
};

// A new version in place. `version` is empty when the new files do not say.
struct UpdateReady {
    UpdateWay way = UpdateWay::installer_ready;
    std::string version;
};

// The shell's own notice of a ready update, as the OS shows it.
struct UpdateNotice {
    std::string title;
    std::string body;
};
using OpenedLinkListener = std::function<void(const std::vector<web::Url>&)>;

}  // namespace vanto::shell
