/*
 * Follows a click on a desktop notification from the platform to the page's script. The tests
 * start a TestShell, send an ActivationReport through its platform and then look at the main
 * window, mostly at the requests it received since the last mark(). The mark is set after start(),
 * so that what the window was asked during startup does not count.
 */
#include "bridge/notification_relay.h"

#include <gtest/gtest.h>

#include "shell/test_shell.h"

namespace vanto::bridge {
namespace {

using shell::ActivationReport;
using shell::Notification;
using shell::WindowRequest;
using shell::WindowRequestKind;
using testing::front_requests;
using testing::TestShell;

// The expected log for a click that reaches the page: the requests of front_requests() first, then
// one eval. The detail is pasted in unquoted, so "42" reaches the listener as a JavaScript number,
// not a string.
std::vector<WindowRequest> front_then_click(std::string_view detail) {
    auto requests = front_requests();
    requests.push_back({WindowRequestKind::eval, "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: " +
                                                     std::string(detail) + " }))"});
    return requests;
}

struct ActivationCase {
    ActivationReport report;
    std::vector<WindowRequest> requests;
};

TEST(NotificationRelay, ClickFromTheServiceThreadReachesThePage) {
    // The notification's number is all that the page learns: title, body and the extra text
    // "typed" leave no trace in the request. Zero and negative numbers count as ordinary values.
    // The action must match exactly, so "Tap" and "tap " lead to no request.
    const ActivationCase cases[] = {
        {{"tap", Notification{42, "T", "B"}, std::nullopt}, front_then_click("42")},
        {{"tap", Notification{0, "", ""}, std::nullopt}, front_then_click("0")},
        {{"tap", Notification{2147483646, "T", ""}, "typed"}, front_then_click("2147483646")},
        {{"tap", Notification{-7, "T", ""}, std::nullopt}, front_then_click("-7")},
        {{"tap", Notification{INT32_MIN, "T", ""}, std::nullopt}, front_then_click("-2147483648")},
        // Anything but a click on the notification's body is ignored.
        {{"Tap", Notification{42, "T", ""}, std::nullopt}, {}},
        {{"tap ", Notification{42, "T", ""}, std::nullopt}, {}},
        {{"dismissed", Notification{42, "T", ""}, std::nullopt}, {}},
        {{"", Notification{42, "T", ""}, std::nullopt}, {}},
        // A click on a notification the shell no longer knows (an earlier
        // run's): the window comes forward, no page hears of it.
        {{"tap", std::nullopt, std::nullopt}, front_requests()},
    };
    for (const ActivationCase& c : cases) {
        TestShell shell;
        shell.start();
        shell.mark();
        // The call answers true for ignored reports as well, so only the request log tells whether
        // a click had an effect.
        ASSERT_TRUE(shell.platform.activate_notification(c.report));
        EXPECT_EQ(shell.requests_since_mark(), c.requests) << c.report.action;
    }
}

TEST(NotificationRelay, MinimisedWindowIsRestoredBeforeTheClick) {
    TestShell shell;
    shell.start();
    ASSERT_TRUE(shell.main_window()->minimize());
    // Without this check the last expectation would also hold if the window had never been
    // minimised.
    ASSERT_TRUE(shell.main_window()->minimized());
    ASSERT_TRUE(shell.platform.activate_notification({"tap", Notification{5, "T", ""}, std::nullopt}));
    EXPECT_FALSE(shell.main_window()->minimized());
}

TEST(NotificationRelay, ClosedWindowDropsTheClick) {
    TestShell shell;
    shell.start();
    ASSERT_TRUE(shell.platform.close_window("main"));
    shell.mark();
    ASSERT_TRUE(shell.platform.activate_notification({"tap", Notification{5, "T", ""}, std::nullopt}));
    EXPECT_TRUE(shell.requests_since_mark().empty());
    // Still the one window built at startup: the click does not build a new one in place of the
    // closed one.
    EXPECT_EQ(shell.platform.built_window_count(), 1u);
}

TEST(NotificationRelay, FailingRequestsDoNotStopTheOthers) {
    TestShell shell;
    // Set before start(), so requests fail from the beginning. A failed request is still logged,
    // which lets the test see that the eval follows even though the requests before it failed.
    shell.platform.failures.window_requests = true;
    shell.start();
    shell.mark();
    ASSERT_TRUE(shell.platform.activate_notification({"tap", Notification{9, "T", ""}, std::nullopt}));
    EXPECT_EQ(shell.requests_since_mark(), front_then_click("9"));
}

}  // namespace
}  // namespace vanto::bridge
