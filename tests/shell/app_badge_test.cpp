/*
 * Follows a badge from the JSON a page sends to the request its window receives. The first two
 * tests cover the pure steps: reading the arguments into a Badge, then turning a Badge into a
 * short label and a spoken description. The last test sends the command through a started shell,
 * where the caller's origin is judged before the arguments are read, and an accepted badge ends as
 * a set_badge request carrying the description.
 */
#include "shell/commands/app_badge.h"

#include <gtest/gtest.h>

#include "shell/contract/badge.h"
#include "shell/test_shell.h"

namespace vanto::shell {
namespace {

using testing::TestShell;

// Zero and null differ: zero gives the default Badge, null gives a flag without a number. A
// missing key is refused, not treated as null. The largest count is 2147483647; one more is
// refused rather than wrapped.
TEST(AppBadge, ReadsTheCommandsContents) {
    const std::pair<std::string_view, std::optional<Badge>> cases[] = {
        {R"({"contents":7})", Badge{BadgeKind::count, 7}},
        {R"({"contents":1})", Badge{BadgeKind::count, 1}},
        {R"({"contents":2147483647})", Badge{BadgeKind::count, 2147483647}},
        {R"({"contents":0})", Badge{}},
        {R"({"contents":null})", Badge{BadgeKind::flag, 0}},
        {R"({"contents":2147483648})", std::nullopt},
        {R"({"contents":-1})", std::nullopt},
        {R"({"contents":1.5})", std::nullopt},
        {R"({"contents":"7"})", std::nullopt},
        {R"({"contents":true})", std::nullopt},
        {R"({"contents":[7]})", std::nullopt},
        {R"({"contents":1e300})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [json, expected] : cases) {
        auto args = web::parse_json(json);
        ASSERT_TRUE(args) << json;
        EXPECT_EQ(badge_from_arguments(*args), expected) << json;
    }
}

TEST(AppBadge, LabelAndDescription) {
    // The label stops at 99, so 100 becomes "99+", while the description keeps the exact number.
    const std::tuple<Badge, std::string_view, std::string_view> cases[] = {
        {Badge{BadgeKind::count, 1}, "1", "1 unread"},
        {Badge{BadgeKind::count, 7}, "7", "7 unread"},
        {Badge{BadgeKind::count, 99}, "99", "99 unread"},
        {Badge{BadgeKind::count, 100}, "99+", "100 unread"},
        {Badge{BadgeKind::count, 2147483647}, "99+", "2147483647 unread"},
        {Badge{BadgeKind::flag, 0}, "", "unread"},
        {Badge{}, "", ""},
    };
    for (const auto& [badge, label, description] : cases) {
        EXPECT_EQ(badge_label(badge), label);
        EXPECT_EQ(badge_description(badge), description);
    }
}

TEST(AppBadge, TheServicesPagesSetItOnTheirWindowAndNoOtherPageDoes) {
    TestShell shell;
    shell.start();
    const std::string command = "plugin:badge|set";
    const CallerContext frame_of_service{"main", "main", false, testing::kServiceOrigin + "/"};
    // Has the same labels as the service's frame, so only the URL can cause its refusal.
    const CallerContext other_site{"main", "main", false, "https://evil.example/"};
    const CallerContext fallback_page{"main", "main", true, "vanto-asset://localhost/"};
    shell.mark();
    auto reply = shell.platform.call(TestShell::service_page(), command, R"({"contents":7})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok) << reply->json;
    reply = shell.platform.call(frame_of_service, command, R"({"contents":0})");
    EXPECT_TRUE(reply && reply->ok);
    for (const CallerContext& refused : {other_site, fallback_page}) {
        reply = shell.platform.call(refused, command, R"({"contents":3})");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->json, "Command plugin:badge|set not allowed by ACL");
    }
    reply = shell.platform.call(TestShell::service_page(), command, R"({"contents":-3})");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->json, "set: contents must be null or a whole number from 0 to 2^31 - 1");
    // Only the two accepted calls leave a request, and the count of zero arrives as an empty text.
    EXPECT_EQ(shell.requests_since_mark(),
              (std::vector<WindowRequest>{{WindowRequestKind::set_badge, "7 unread"}, {WindowRequestKind::set_badge, ""}}));
}

}  // namespace
}  // namespace vanto::shell
