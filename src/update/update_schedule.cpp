/*
 * Works out when update checks are due from times the caller passes in; it reads no clock and
 * starts no timer.
 */
#include "update/update_schedule.h"

namespace vanto::update {

std::optional<std::chrono::milliseconds> UpdateSchedule::page_loaded(std::chrono::milliseconds now) noexcept {
    if (first_page_seen_) return std::nullopt;
    first_page_seen_ = true;
    return now;
}

std::chrono::milliseconds UpdateSchedule::check_ended(std::chrono::milliseconds now,
                                                      std::uint32_t random) const noexcept {
    // `random` spread evenly over [-spread, +spread].
    const auto width = static_cast<std::uint64_t>(policy_.spread.count()) * 2 + 1;
    // With a spread of 1800000 ms the width is 3600001, so a remainder of 0 gives -1800000 and the
    // largest, 3600000, gives +1800000.
    const auto offset = static_cast<std::int64_t>(random % width) - policy_.spread.count();
    return now + policy_.interval + std::chrono::milliseconds(offset);
}

}  // namespace vanto::update
