/*
 * Computes retry delays that double with each quick failure, remembering when the next attempt is
 * due and how many quick failures have run together.
 */
#include "shell/rules/backoff.h"

#include <algorithm>

namespace vanto::shell {

std::optional<std::chrono::milliseconds> Backoff::after_failure(std::chrono::milliseconds now) noexcept {
    const bool quick = last_attempt_ && now >= *last_attempt_ && now - *last_attempt_ < policy_.quiet_period;
    quick_failures_ = quick ? quick_failures_ + 1 : 1;
    // With a limit of 5, the sixth quick failure returns nothing and clears the series, so a later
    // failure counts as the first.
    if (policy_.max_quick_failures != 0 && quick_failures_ > policy_.max_quick_failures) {
        last_attempt_.reset();
        quick_failures_ = 0;
        return std::nullopt;
    }
    std::chrono::milliseconds delay = policy_.first_delay;
    // From 500 ms, the third quick failure doubles twice, to 2000 ms.
    for (std::size_t i = 1; i < quick_failures_ && delay < policy_.max_delay; ++i) delay *= 2;
    delay = std::min(delay, policy_.max_delay);
    last_attempt_ = now + delay;
    return delay;
}

void Backoff::reset() noexcept {
    quick_failures_ = 0;
    last_attempt_.reset();
}

}  // namespace vanto::shell
