/*
 * Forwards notifications to the platform and fans activation reports out to listeners.
 */
#include "shell/contract/notification_service.h"

#include "shell/contract/platform.h"

namespace vanto::shell {

void NotificationService::add_activation_listener(ActivationListener listener) {
    std::lock_guard hold(listeners_lock_);
    listeners_.push_back(std::move(listener));
}

Result<void> NotificationService::notify(const Notification& notification) {
    return platform_.show_notification(notification);
}

void NotificationService::report_activation(const ActivationReport& report) {
    std::vector<ActivationListener> listeners;
    {
        std::lock_guard hold(listeners_lock_);
        // Listeners run from this copy, in the order added and without the lock, so one may add
        // another without deadlocking; the newcomer misses this report.
        listeners = listeners_;
    }
    for (const auto& listener : listeners) listener(report);
}

}  // namespace vanto::shell
