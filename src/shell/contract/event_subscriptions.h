#pragma once

// The pages' subscriptions to shell events ("plugin:event|listen"), which the
// shell keeps for the life of the process.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::shell {

struct EventSubscription {
    std::uint64_t id = 0;
    std::string event;
    std::uint64_t handler = 0;  // the page-side callback number
};

// A page that reloads subscribes again and never unsubscribes the old
// document's handlers; past this count the oldest subscription is dropped, so
// a page cannot grow the list without bound.
inline constexpr std::size_t kMaxEventSubscriptions = 1024;

// Page commands arrive on the window shell's task pool, so every operation
// takes the lock for the change or the copy only.
class EventSubscriptions {
public:
    // The new subscription's id, unique for the life of the process.
    std::uint64_t listen(std::string event, std::uint64_t handler);
    // Unknown ids are ignored.
    void unlisten(std::string_view event, std::uint64_t id);
    std::vector<EventSubscription> subscribers(std::string_view event) const;

private:
    mutable std::mutex lock_;
    std::deque<EventSubscription> subscriptions_;
    std::uint64_t next_id_ = 1;
};

}  // namespace vanto::shell
