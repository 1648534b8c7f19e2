#include "update/update_schedule.h"

#include <gtest/gtest.h>

namespace vanto::update {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

TEST(UpdateSchedule, FirstCheckFollowsTheFirstPageOnly) {
    UpdateSchedule schedule(kUpdateChecks);
    EXPECT_EQ(schedule.page_loaded(milliseconds(2500)), milliseconds(2500));
    // Later pages (navigation, a reload) start no checks of their own.
    EXPECT_FALSE(schedule.page_loaded(milliseconds(9000)));
    EXPECT_FALSE(schedule.page_loaded(milliseconds(2500)));
}

TEST(UpdateSchedule, LaterChecksAreSixHoursApartWithinHalfAnHour) {
    const UpdateSchedule schedule(kUpdateChecks);
    const milliseconds now(1000);
    const milliseconds six_hours = std::chrono::hours(6);
    // The whole spread, from its lowest draw to its highest.
    const std::pair<std::uint32_t, milliseconds> cases[] = {
        {0, six_hours - minutes(30)},
        {1800000, six_hours},
        {3600000, six_hours + minutes(30)},
        {3600001, six_hours - minutes(30)},  // the draws wrap around
    };
    for (const auto& [random, wait] : cases) EXPECT_EQ(schedule.check_ended(now, random), now + wait) << random;
    for (const std::uint32_t random : {7u, 123456789u, 0xFFFFFFFFu}) {
        const auto next = schedule.check_ended(now, random) - now;
        EXPECT_GE(next, six_hours - minutes(30)) << random;
        EXPECT_LE(next, six_hours + minutes(30)) << random;
    }
}

}  // namespace
}  // namespace vanto::update
