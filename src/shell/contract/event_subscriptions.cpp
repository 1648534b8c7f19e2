/*
 * Stores subscriptions in order of arrival behind one mutex and gives each the next number from a
 * counter.
 */
#include "shell/contract/event_subscriptions.h"

#include <algorithm>

namespace vanto::shell {

std::uint64_t EventSubscriptions::listen(std::string event, std::uint64_t handler) {
    std::lock_guard hold(lock_);
    const std::uint64_t id = next_id_++;
    subscriptions_.push_back(EventSubscription{id, std::move(event), handler});
    // The newest entry sits at the back, so a 1025th drops the front one; a later unlisten for
    // that id matches nothing.
    if (subscriptions_.size() > kMaxEventSubscriptions) subscriptions_.pop_front();
    return id;
}

void EventSubscriptions::unlisten(std::string_view event, std::uint64_t id) {
    std::lock_guard hold(lock_);
    std::erase_if(subscriptions_, [&](const EventSubscription& subscription) {
        return subscription.id == id && subscription.event == event;
    });
}

// Returns copies, so callers can use them after the lock is released while other threads change
// the list.
std::vector<EventSubscription> EventSubscriptions::subscribers(std::string_view event) const {
    std::vector<EventSubscription> found;
    std::lock_guard hold(lock_);
    for (const EventSubscription& subscription : subscriptions_) {
        if (subscription.event == event) found.push_back(subscription);
    }
    return found;
}

}  // namespace vanto::shell
