#pragma once

// Notification service, first form: starts, and answers every notification
// with an error, so a page's notification is simply not shown (the page
// bridge script swallows the rejection). The full form shows desktop
// notifications and reports their activations.

#include <functional>
#include <string>

#include "shell/services.h"
#include "web/result.h"

namespace vanto::shell::gtk {

Result<void> start_notifications_not_yet(const std::string& identifier,
                                         std::function<void(const ActivationReport&)> on_activation);
Result<void> show_notification_not_yet(const Notification& notification);

}  // namespace vanto::shell::gtk
