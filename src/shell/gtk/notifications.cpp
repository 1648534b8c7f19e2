/*
 * Starting reports success without keeping the activation callback, and showing fails with a
 * message the caller can log.
 */
#include "shell/gtk/notifications.h"

namespace vanto::shell::gtk {

Result<void> start_notifications_not_yet(const std::string&, std::function<void(const ActivationReport&)>) {
    return success();
}

Result<void> show_notification_not_yet(const Notification&) {
    return make_error("desktop notifications are not available in this build");
}

}  // namespace vanto::shell::gtk
