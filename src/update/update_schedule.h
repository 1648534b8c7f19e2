#pragma once

// When the updater looks for a new version. Start-up never waits for it: the
// first check follows the first page the window has loaded, and each later
// one comes an interval after the check before, spread at random so that
// installs started at the same moment do not all ask at once. A check that
// fails waits for the next one like any other.

#include <chrono>
#include <cstdint>
#include <optional>

namespace vanto::update {

struct UpdateSchedulePolicy {
    std::chrono::milliseconds interval;
    // Each wait is the interval plus or minus up to this much.
    std::chrono::milliseconds spread;
};

inline constexpr UpdateSchedulePolicy kUpdateChecks{std::chrono::hours(6), std::chrono::minutes(30)};

class UpdateSchedule {
public:
    explicit constexpr UpdateSchedule(const UpdateSchedulePolicy& policy) noexcept : policy_(policy) {}

    // A page finished loading at `now` (any steady clock, the same for every
    // call): the moment of the first check, for the first page only.
    std::optional<std::chrono::milliseconds> page_loaded(std::chrono::milliseconds now) noexcept;

    // A check ended (whatever its outcome) at `now`: the moment of the next,
    // placed by `random` (any 32 random bits) within the spread.
    std::chrono::milliseconds check_ended(std::chrono::milliseconds now, std::uint32_t random) const noexcept;

private:
    UpdateSchedulePolicy policy_;
    bool first_page_seen_ = false;
};

}  // namespace vanto::update
