/*
 * Sends page commands through a started TestShell and checks both the reply and what reached the
 * platform. A call meets the permission decision first, then the parsing of its JSON arguments,
 * then the command's own checks, and only then has an effect. The fixture's call helper speaks for
 * the service page unless told otherwise, and expect_replies runs a table of calls in order
 * against one shell. Effects are read back as shown notifications, opened URLs and window
 * requests; a mark before the calls leaves out earlier requests.
 */
#include "shell/commands/commands.h"

#include <gtest/gtest.h>

#include "config/permission_table.h"
#include "shell/commands/events.h"
#include "shell/test_shell.h"

namespace vanto::shell {
namespace {

using testing::kServiceOrigin;
using testing::TestShell;

struct CallCase {
    std::string command;
    std::string args;
    bool ok;
    std::string json;  // the resolved value, or the rejection text
};

class CommandsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so subscriptions, notifications and window
    // state do not carry over from one test to the next.
    void SetUp() override { shell.start(); }

    // A call that gets no reply is recorded as a failure and yields a default CommandReply, so the
    // test goes on without reading an empty optional.
    CommandReply call(std::string_view command, std::string_view args,
                      const CallerContext& caller = TestShell::service_page()) {
        auto reply = shell.platform.call(caller, command, args);
        EXPECT_TRUE(reply);
        return reply.value_or(CommandReply{});
    }

    // The calls share one shell and run in table order, so an earlier row can change what a later
    // row sees, as the window commands below rely on.
    void expect_replies(std::span<const CallCase> cases) {
        for (const CallCase& c : cases) {
            const CommandReply reply = call(c.command, c.args);
            EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.args << ": " << reply.json;
            EXPECT_EQ(reply.json, c.json) << c.command << " " << c.args;
        }
    }

    TestShell shell;
};

TEST_F(CommandsTest, RefusalsComeFromThePermissionDecision) {
    // Each caller differs from the service page in its own way: this one by its origin, the second
    // by its window label despite a service URL, and the third by being the shell's local page,
    // which is allowed to notify.
    const CallerContext other_site{"main", "main", false, "https://evil.example/"};
    const CallerContext other_window{"second", "second", false, kServiceOrigin + "/app"};
    const CallerContext fallback_page{"main", "main", true, "vanto-asset://localhost/"};
    const std::string notify = "plugin:notification|notify";
    const std::string args = R"({"options":{"id":1,"title":"T","body":"B"}})";

    EXPECT_EQ(call(notify, args, other_site).json, "Command plugin:notification|notify not allowed by ACL");
    EXPECT_EQ(call(notify, args, other_window).json, "Command plugin:notification|notify not allowed by ACL");
    // Even the service page is refused here: the permission covers single window commands, not the
    // whole window plugin.
    EXPECT_EQ(call("plugin:window|set_title", R"({"value":"x"})").json,
              "Command plugin:window|set_title not allowed by ACL");
    // An unknown command has its own answer, distinct from a known one that is not permitted.
    EXPECT_EQ(call("sign_in", "{}").json, "Command sign_in not found");
    // A refused call never runs, even with arguments that would not parse.
    EXPECT_EQ(call(notify, "\xFF{", other_site).json, "Command plugin:notification|notify not allowed by ACL");
    EXPECT_TRUE(shell.platform.shown_notifications().empty());

    EXPECT_TRUE(call(notify, args, fallback_page).ok);
    EXPECT_EQ(shell.platform.shown_notifications().size(), 1u);
}

TEST_F(CommandsTest, NotificationCommands) {
    const std::string notify = "plugin:notification|notify";
    // Empty arguments count as an empty object, as the permission_state row shows. Keys the
    // command does not know, such as tag and icon, do not cause a refusal. The id is a signed
    // 32-bit number: -1 passes, and 2147483648 is one too many. The last row is 11 bytes long, so
    // the error at byte 11, counted from zero, points just past its end.
    const CallCase cases[] = {
        {"plugin:notification|is_permission_granted", "{}", true, "true"},
        {"plugin:notification|permission_state", "", true, "\"granted\""},
        {"plugin:notification|request_permission", "{}", true, "\"granted\""},
        {notify, R"({"options":{"id":42,"title":"Title","body":"Body"}})", true, "null"},
        {notify, R"({"options":{"id":2147483646,"title":"","body":"","tag":"t","icon":"x"}})", true, "null"},
        {notify, R"({"options":{"id":-1,"title":"neg","body":""}})", true, "null"},
        {notify, "{}", false, "notify: options must be an object"},
        {notify, R"({"options":null})", false, "notify: options must be an object"},
        {notify, R"({"options":{"title":"T","body":"B"}})", false,
         "notify: options.id must be a whole number that fits 32 bits"},
        {notify, R"({"options":{"id":"42","title":"T","body":"B"}})", false,
         "notify: options.id must be a whole number that fits 32 bits"},
        {notify, R"({"options":{"id":1.5,"title":"T","body":"B"}})", false,
         "notify: options.id must be a whole number that fits 32 bits"},
        {notify, R"({"options":{"id":2147483648,"title":"T","body":"B"}})", false,
         "notify: options.id must be a whole number that fits 32 bits"},
        {notify, R"({"options":{"id":1,"body":"B"}})", false, "notify: options.title must be a string"},
        {notify, R"({"options":{"id":1,"title":7,"body":"B"}})", false, "notify: options.title must be a string"},
        {notify, R"({"options":{"id":1,"title":"T"}})", false, "notify: options.body must be a string"},
        {notify, R"({"options":{"id":1,"title":"T","body":null}})", false, "notify: options.body must be a string"},
        {notify, "[]", false, "plugin:notification|notify: the arguments must be a JSON object"},
        {notify, "{\"options\":", false, "plugin:notification|notify: invalid JSON at byte 11: a value was expected"},
    };
    expect_replies(cases);
    // Only the three accepted rows show anything, in the order they were called; a refused row
    // leaves no partial notification.
    const auto shown = shell.platform.shown_notifications();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].id, 42);
    EXPECT_EQ(shown[0].title, "Title");
    EXPECT_EQ(shown[0].body, "Body");
    EXPECT_EQ(shown[1].id, 2147483646);
    EXPECT_EQ(shown[2].id, -1);
}

TEST_F(CommandsTest, NotifyReportsTheServiceFailure) {
    // The fixture's own shell was already started by SetUp, so a second one is used to have the
    // failure in place before start.
    TestShell failing;
    failing.platform.failures.show_notification = "toasts are off";
    failing.start();
    auto reply = failing.platform.call(TestShell::service_page(), "plugin:notification|notify",
                                       R"({"options":{"id":1,"title":"T","body":"B"}})");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    // The platform's text becomes the rejection unchanged, without the "notify:" prefix that
    // argument errors carry.
    EXPECT_EQ(reply->json, "toasts are off");
}

TEST_F(CommandsTest, OpenUrlStaysInItsScope) {
    const std::string open = "plugin:opener|open_url";
    // A null "with" counts as absent, while any other value is refused, even one that is not a
    // string. The javascript row needs the j delimiter because its text contains a parenthesis
    // followed by a quote, which would end a plain raw string early.
    const CallCase cases[] = {
        {open, R"({"url":"https://example.com/a"})", true, "null"},
        {open, R"({"url":"mailto:a@example.com"})", true, "null"},
        {open, R"({"url":"tel:+15550100","with":null})", true, "null"},
        {open, R"({"url":"http://example.com","with":"firefox"})", false,
         "open_url: pages may not name the application to open with"},
        {open, R"({"url":"file:///C:/Windows/System32/calc.exe"})", false,
         "Not allowed to open url file:///C:/Windows/System32/calc.exe"},
        {open, R"j({"url":"javascript:alert(1)"})j", false, "Not allowed to open url javascript:alert(1)"},
        {open, R"({"url":""})", false, "Not allowed to open url "},
        {open, R"({"url":5})", false, "open_url: url must be a string"},
        {open, "{}", false, "open_url: url must be a string"},
        {open, R"({"url":"https://example.com","with":1})", false,
         "open_url: pages may not name the application to open with"},
    };
    expect_replies(cases);
    // Refused URLs never reach the platform, and the accepted ones arrive without an application
    // name.
    const std::vector<OpenedUrl> expected{{"https://example.com/a", std::nullopt},
                                          {"mailto:a@example.com", std::nullopt},
                                          {"tel:+15550100", std::nullopt}};
    EXPECT_EQ(shell.platform.opened_urls(), expected);
}

TEST_F(CommandsTest, WindowCommandsActOnTheCallersWindow) {
    using enum WindowRequestKind;
    shell.mark();
    // The order matters: is_maximized turns from false to true only because of the toggle between
    // the two queries, and close comes last because the window is gone after it. The labels
    // "other" and "elsewhere" have no effect; the caller's own window answers.
    const CallCase cases[] = {
        {"plugin:window|is_maximized", R"({"label":"other"})", true, "false"},
        {"plugin:window|toggle_maximize", "{}", true, "null"},
        {"plugin:window|is_maximized", "", true, "true"},
        {"plugin:window|internal_toggle_maximize", "{}", true, "null"},
        {"plugin:window|minimize", "{}", true, "null"},
        {"plugin:window|start_dragging", "{}", true, "null"},
        {"plugin:window|close", R"({"label":"elsewhere"})", true, "null"},
    };
    expect_replies(cases);
    // Questions such as is_maximized are recorded as requests too, and internal_toggle_maximize
    // makes the same request as toggle_maximize.
    const std::vector<WindowRequest> expected{{is_maximized, ""}, {toggle_maximize, ""}, {is_maximized, ""},
                                              {toggle_maximize, ""}, {minimize, ""},       {start_dragging, ""},
                                              {close, ""}};
    EXPECT_EQ(shell.requests_since_mark(), expected);
    // Once the window is closed, its page can reach nothing.
    EXPECT_EQ(call("plugin:window|minimize", "{}").json, "window main not found");
}

TEST_F(CommandsTest, EventsReachTheirSubscribersInTheMainWindow) {
    // The reply's JSON is the subscription id, which the test later pastes into both the expected
    // scripts and the unlisten arguments. The handler is the page's own number and comes back as
    // the first argument of __emit.
    const CommandReply first = call("plugin:event|listen", R"({"event":"link-opened","handler":7})");
    const CommandReply second = call("plugin:event|listen", R"({"event":"link-opened","handler":8})");
    const CommandReply other = call("plugin:event|listen", R"({"event":"other","handler":9})");
    ASSERT_TRUE(first.ok && second.ok && other.ok);
    EXPECT_NE(first.json, second.json);

    shell.mark();
    // The payload is JSON text and goes into the script as it is. Subscribers are reached in the
    // order they subscribed, and the one for "other" gets nothing.
    emit_event(shell.app(), "link-opened", R"(["vanto://auth"])");
    const std::vector<WindowRequest> expected{
        {WindowRequestKind::eval, "window.__VANTO_BRIDGE__.__emit(7, {\"event\":\"link-opened\",\"id\":" + first.json +
                                      ",\"payload\":[\"vanto://auth\"]})"},
        {WindowRequestKind::eval, "window.__VANTO_BRIDGE__.__emit(8, {\"event\":\"link-opened\",\"id\":" +
                                      second.json + ",\"payload\":[\"vanto://auth\"]})"}};
    EXPECT_EQ(shell.requests_since_mark(), expected);

    EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"link-opened","eventId":)" + first.json + "}").json, "null");
    // An id under another event name, or no id at all, unsubscribes nothing.
    EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"other","eventId":)" + second.json + "}").json, "null");
    // Unlisten answers null whether or not it removed something, so the reply cannot tell; the
    // emit below does.
    EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"link-opened","eventId":999999})").json, "null");
    // Marks again, so that the two scripts of the first emit are not counted with the next.
    shell.mark();
    emit_event(shell.app(), "link-opened", "null");
    // One script remains: handler 7 is gone, and handler 8 outlived both unlisten calls that did
    // not match it.
    ASSERT_EQ(shell.requests_since_mark().size(), 1u);
    EXPECT_EQ(shell.requests_since_mark()[0].text,
              "window.__VANTO_BRIDGE__.__emit(8, {\"event\":\"link-opened\",\"id\":" + second.json +
                  ",\"payload\":null})");
}

TEST_F(CommandsTest, EventNamesAreWrittenAsStringLiterals) {
    // JSON decoding turns the escaped quote into a plain one, so the name stored is the same as
    // the one emitted below.
    const CommandReply id = call("plugin:event|listen", R"({"event":"x\"});alert(1);//","handler":1})");
    ASSERT_TRUE(id.ok);
    shell.mark();
    emit_event(shell.app(), "x\"});alert(1);//", "{}");
    ASSERT_EQ(shell.requests_since_mark().size(), 1u);
    // The quote in the name is escaped again when the script is written. Left bare, it would end
    // the string literal, and the rest of the name would run as code in the page.
    EXPECT_EQ(shell.requests_since_mark()[0].text,
              "window.__VANTO_BRIDGE__.__emit(1, {\"event\":\"x\\\"});alert(1);//\",\"id\":" + id.json +
                  ",\"payload\":{}})");
}

TEST_F(CommandsTest, EventArgumentsAreChecked) {
    const std::string listen = "plugin:event|listen";
    const std::string unlisten = "plugin:event|unlisten";
    // The upper bound 2^53 - 1 is the largest whole number up to which a JavaScript number stays
    // exact. Listen also refuses an empty event name.
    const CallCase cases[] = {
        {listen, R"({"handler":1})", false, "listen: event must be a non-empty string"},
        {listen, R"({"event":"","handler":1})", false, "listen: event must be a non-empty string"},
        {listen, R"({"event":"e"})", false, "listen: handler must be a whole number from 0 to 2^53 - 1"},
        {listen, R"({"event":"e","handler":"1"})", false, "listen: handler must be a whole number from 0 to 2^53 - 1"},
        {listen, R"({"event":"e","handler":-1})", false, "listen: handler must be a whole number from 0 to 2^53 - 1"},
        {listen, R"({"event":"e","handler":1e300})", false,
         "listen: handler must be a whole number from 0 to 2^53 - 1"},
        {unlisten, R"({"eventId":1})", false, "unlisten: event must be a string"},
        {unlisten, R"({"event":"e","eventId":0.5})", false,
         "unlisten: eventId must be a whole number from 0 to 2^53 - 1"},
    };
    expect_replies(cases);
}

// The bound docs/behaviour.md states, as a number: 1024 subscriptions, the oldest dropped.
TEST_F(CommandsTest, SubscriptionsAreBounded) {
    // Handlers 0 to 1033 make 1034 subscriptions. With 1024 kept, 0 to 9 are dropped and handler
    // 10 is now the oldest.
    for (std::size_t i = 0; i < 1024 + 10; ++i) {
        ASSERT_TRUE(call("plugin:event|listen", R"({"event":"e","handler":)" + std::to_string(i) + "}").ok);
    }
    const auto subscribers = shell.app().events().subscribers("e");
    ASSERT_EQ(subscribers.size(), 1024u);
    // The oldest went first.
    EXPECT_EQ(subscribers.front().handler, 10u);
}

TEST_F(CommandsTest, ArbitraryArgumentBytesAreRejectedNotCrashed) {
    // Bytes that are never a JSON object (the first is never an opening brace):
    // each call is refused with a reason, and nothing is shown.
    std::uint32_t state = 99;
    for (int round = 0; round < 500; ++round) {
        std::string args;
        // Lengths run from 0 to 63 and repeat. The empty string passes as having no arguments, but
        // notify still refuses it for want of options.
        const int length = round % 64;
        for (int i = 0; i < length; ++i) {
            // Unsigned arithmetic wraps at 2^32, and the start value is fixed, so each run
            // produces the same bytes and a failure can be repeated.
            state = state * 1664525 + 1013904223;
            args.push_back(static_cast<char>(state >> 24));
        }
        // Swaps an opening brace that came up by chance, to keep the input from starting as an
        // object.
        if (!args.empty() && args.front() == '{') args.front() = '[';
        const CommandReply reply = call("plugin:notification|notify", args);
        // PrintToString escapes bytes that would not print in the failure message.
        EXPECT_FALSE(reply.ok) << ::testing::PrintToString(args);
        EXPECT_FALSE(reply.json.empty()) << ::testing::PrintToString(args);
    }
    EXPECT_TRUE(shell.platform.shown_notifications().empty());
}

TEST_F(CommandsTest, ChannelFetchIsAllowedButHoldsNothing) {
    // Neither the window nor the origin is one the shell knows, yet the call passes the permission
    // decision: the refusal below is the command's own text, not the ACL's.
    const CallerContext anywhere{"x", "x", false, "https://evil.example/"};
    const CommandReply reply = call(config::kChannelFetchCommand, "{}", anywhere);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, "no channel of the shell holds data");
}

}  // namespace
}  // namespace vanto::shell
