#pragma once

// The unread badge on the dock entry: the com.canonical.Unity.LauncherEntry
// Update signal on the session bus for application://<identifier>.desktop,
// with "count" and "count-visible". The Ubuntu and Dash-to-Dock docks, KDE
// Plasma and Plank listen to it; a dock that does not shows nothing.

#include <gio/gio.h>

#include <string>

#include "shell/contract/badge.h"
#include "web/result.h"

namespace vanto::shell::gtk {

inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";

class LauncherBadge {
public:
    explicit LauncherBadge(const std::string& identifier);

    // User-interface thread. Sent on the application's own session-bus connection.
    Result<void> show(const Badge& badge);

    const std::string& application_uri() const noexcept { return application_uri_; }

private:
    std::string application_uri_;
    std::string object_path_;
};

}  // namespace vanto::shell::gtk
