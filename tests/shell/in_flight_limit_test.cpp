/*
 * Takes places from a counter with a fixed bound until it refuses, first on one thread and then
 * from eight at once. A successful try_acquire holds its place until release gives it back.
 */
#include "shell/in_flight_limit.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vanto::shell {
namespace {

TEST(InFlightLimit, RefusesPastTheBoundAndTakesAgainWhenCallsAreAnswered) {
    InFlightLimit limit(3);
    EXPECT_TRUE(limit.try_acquire());
    EXPECT_TRUE(limit.try_acquire());
    EXPECT_TRUE(limit.try_acquire());
    EXPECT_FALSE(limit.try_acquire());
    // The refused fourth call must not be counted, or one release would not make room again.
    EXPECT_EQ(limit.in_flight(), 3u);
    limit.release();
    EXPECT_TRUE(limit.try_acquire());
    EXPECT_FALSE(limit.try_acquire());
}

TEST(InFlightLimit, ManyThreadsNeverGetMorePlacesThanTheBound) {
    InFlightLimit limit(kMaxCallsInFlight);
    std::atomic<std::size_t> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // No thread releases, so the 8000 attempts can fill the limit once and the grants must
            // add up to exactly the bound.
            for (int i = 0; i < 1000; ++i) {
                if (limit.try_acquire()) granted.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(granted.load(), kMaxCallsInFlight);
    EXPECT_EQ(limit.in_flight(), kMaxCallsInFlight);
}

}  // namespace
}  // namespace vanto::shell
