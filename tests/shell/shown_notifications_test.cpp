#include "shell/commands/shown_notifications.h"

#include <gtest/gtest.h>

namespace vanto::shell {
namespace {

TEST(ShownNotifications, RoutesEachServerIdToItsPageIdOnce) {
    ShownNotifications shown;
    shown.remember(7, 0);
    shown.remember(8, 2147483646);
    shown.remember(9, 42);
    EXPECT_EQ(shown.take(8), 2147483646);
    EXPECT_EQ(shown.take(8), std::nullopt);  // reported once
    shown.forget(9);                         // closed by the server
    EXPECT_EQ(shown.take(9), std::nullopt);
    EXPECT_EQ(shown.take(12345), std::nullopt);
    // A reused server id now stands for the newer notification.
    shown.remember(7, 5);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.take(7), 5);
}

// The bound docs/behaviour.md states, as a number: 200 ids, the oldest dropped.
TEST(ShownNotifications, ABusyPageCannotGrowTheTablePastItsBound) {
    ShownNotifications shown;
    const std::uint32_t count = 600;
    for (std::uint32_t server_id = 1; server_id <= count; ++server_id) {
        shown.remember(server_id, static_cast<std::int32_t>(server_id) * 10);
    }
    EXPECT_EQ(shown.size(), 200u);
    // The oldest went first; the newest still route.
    EXPECT_EQ(shown.take(400), std::nullopt);
    EXPECT_EQ(shown.take(401), 4010);
    EXPECT_EQ(shown.take(count), static_cast<std::int32_t>(count) * 10);
}

}  // namespace
}  // namespace vanto::shell
