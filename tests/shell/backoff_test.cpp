#include "shell/rules/backoff.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace vanto::shell {
namespace {

using std::chrono::milliseconds;

// Failures at the given times, and the wait each one gets.
using Series = std::vector<std::pair<long, std::optional<long>>>;

void expect_series(const BackoffPolicy& policy, const Series& series, const char* name) {
    Backoff backoff(policy);
    for (const auto& [at, wait] : series) {
        const auto got = backoff.after_failure(milliseconds(at));
        EXPECT_EQ(got.has_value(), wait.has_value()) << name << " at " << at;
        if (got && wait) {
            EXPECT_EQ(got->count(), *wait) << name << " at " << at;
        }
    }
}

TEST(Backoff, WebProcessEndsAreReloadedWithGrowingWaitsAndThenLeftAlone) {
    // A page that ends its process as soon as it is reloaded.
    expect_series(kWebProcessRestart,
                  {{0, 500}, {600, 1000}, {1700, 2000}, {3800, 4000}, {7900, 8000}, {16000, std::nullopt},
                   // After giving up, a later end (the user reloaded) starts a new series.
                   {16100, 500}},
                  "at once");
    // Ends far apart are each the first of their series.
    expect_series(kWebProcessRestart, {{0, 500}, {120000, 500}, {240000, 500}}, "rare");
    // A quiet minute after the last reload forgets the earlier ends.
    expect_series(kWebProcessRestart, {{0, 500}, {1000, 1000}, {62001, 500}, {62600, 1000}}, "quiet");
}

TEST(Backoff, UnreachableServiceIsTriedForeverAtMostAMinuteApart) {
    Series series;
    long now = 0;
    const long waits[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 60000, 60000, 60000, 60000};
    for (const long wait : waits) {
        series.emplace_back(now, wait);
        now += wait + 100;
    }
    expect_series(kServiceRetry, series, "offline");
}

TEST(Backoff, ResetStartsAgain) {
    Backoff backoff(kWebProcessRestart);
    EXPECT_EQ(backoff.after_failure(milliseconds(0)), milliseconds(500));
    EXPECT_EQ(backoff.after_failure(milliseconds(600)), milliseconds(1000));
    backoff.reset();
    EXPECT_EQ(backoff.after_failure(milliseconds(700)), milliseconds(500));
    // A clock that went backwards counts as a new series, not as a huge gap.
    EXPECT_EQ(backoff.after_failure(milliseconds(10)), milliseconds(500));
}

}  // namespace
}  // namespace vanto::shell
