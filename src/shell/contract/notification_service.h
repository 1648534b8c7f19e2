#pragma once

// The portable half of the notification service: the activation listeners.
// Showing a notification and learning of its activation is the platform's.

#include <mutex>
#include <vector>

#include "shell/contract/services.h"
#include "web/result.h"

namespace vanto::shell {

class Platform;

class NotificationService {
public:
    explicit NotificationService(Platform& platform) : platform_(platform) {}

    // Appends under the listener lock; the listener stays for the life of the process.
    void add_activation_listener(ActivationListener listener);

    Result<void> notify(const Notification& notification);

    // Called by the platform on its own thread, once per activation. Listeners
    // are called without the listener lock held.
    void report_activation(const ActivationReport& report);

private:
    Platform& platform_;
    std::mutex listeners_lock_;
    std::vector<ActivationListener> listeners_;
};

}  // namespace vanto::shell
