#pragma once

// How long to wait before trying again after a failure that may repeat at
// once: a web content process that ends as soon as its page loads, a service
// that cannot be reached. Each failure that comes soon after the previous
// attempt doubles the wait, up to a ceiling; one that comes after a quiet
// while starts the series again. A policy may give up after a number of quick
// failures in a row, so that a page that always fails is not tried forever.

#include <chrono>
#include <cstddef>
#include <optional>

namespace vanto::shell {

struct BackoffPolicy {
    std::chrono::milliseconds first_delay;
    std::chrono::milliseconds max_delay;
    // A failure later than this after the attempt before it starts a new series.
    std::chrono::milliseconds quiet_period;
    // Quick failures in a row after which no attempt is made; 0 for no limit.
    std::size_t max_quick_failures;
};

// The window's web content process ended (crash, memory limit, killed):
// reloaded after 0.5, 1, 2, 4 and 8 s; a sixth end within a minute of the
// reload before it stops the reloads until the user asks.
inline constexpr BackoffPolicy kWebProcessRestart{std::chrono::milliseconds(500), std::chrono::milliseconds(8000),
                                                  std::chrono::minutes(1), 5};

// The service could not be reached: tried again after 2, 4, 8, ... s, never
// more than a minute apart, for as long as it takes.
inline constexpr BackoffPolicy kServiceRetry{std::chrono::seconds(2), std::chrono::minutes(1),
                                             std::chrono::minutes(2), 0};

class Backoff {
public:
    explicit constexpr Backoff(const BackoffPolicy& policy) noexcept : policy_(policy) {}

    // A failure at `now` (any steady clock, the same for every call): the wait
    // before the next attempt, or nothing when the policy gives up.
    std::optional<std::chrono::milliseconds> after_failure(std::chrono::milliseconds now) noexcept;

    // The user asked to try again, or the cause went away: the next failure
    // starts a new series.
    void reset() noexcept;

private:
    BackoffPolicy policy_;
    std::size_t quick_failures_ = 0;
    std::optional<std::chrono::milliseconds> last_attempt_;
};

}  // namespace vanto::shell
