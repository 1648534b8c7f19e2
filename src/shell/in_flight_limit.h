#pragma once

// A bound on the page-to-shell calls that are being served at once. Each call
// holds its arguments (up to a megabyte) and a worker's time until it is
// answered, and a notification call may wait seconds for the OS; a page that
// fires calls without waiting for their answers would otherwise queue as many
// as it likes. Past the bound a call is refused at once, and the page may try
// again when its earlier calls have been answered.

#include <atomic>
#include <cstddef>
#include <string_view>

namespace vanto::shell {

inline constexpr std::size_t kMaxCallsInFlight = 64;
inline constexpr std::string_view kTooManyCalls = "too many calls to the shell at once";

// Any thread.
class InFlightLimit {
public:
    explicit constexpr InFlightLimit(std::size_t limit = kMaxCallsInFlight) noexcept : limit_(limit) {}

    // Takes one place; false when every place is taken.
    bool try_acquire() noexcept {
        std::size_t now = count_.load(std::memory_order_relaxed);
        do {
            if (now >= limit_) return false;
        } while (!count_.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
        return true;
    }

    // Gives back a place taken by try_acquire.
    void release() noexcept { count_.fetch_sub(1, std::memory_order_acq_rel); }

    std::size_t in_flight() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> count_{0};
};

}  // namespace vanto::shell
