#include "app/open_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/test_shell.h"
#include "signin/service_path.h"
#include "web/url.h"

namespace vanto::app {
namespace {

using shell::InMemoryPlatform;
using shell::Launch;
using shell::WindowRequest;
using shell::WindowRequestKind;
using testing::front_requests;
using testing::kServiceOrigin;
using testing::TestShell;

// Path, query and fragment, the last two without their '?' and '#'. Refused links are compared
// with this whole value, so a query left over from the link fails the case.
const OpenRequest kDefaultPage{"/app", "", ""};

struct LinkCase {
    std::string link;
    std::optional<OpenRequest> request;  // nothing: no open link at all
};

TEST(OpenLink, ReadsThePageALinkAsksFor) {
    // With the '/' in front this path has exactly kMaxServicePathLength characters and is still
    // accepted. One more letter is refused, and so is "?q", so the query counts towards the limit
    // as well.
    const std::string long_path(signin::kMaxServicePathLength - 1, 'a');
    const LinkCase cases[] = {
        {"vanto://open/inbox/42?tab=files", OpenRequest{"/inbox/42", "tab=files", ""}},
        {"vanto://open/inbox/42?tab=files#m3", OpenRequest{"/inbox/42", "tab=files", "m3"}},
        {"VANTO://open/settings", OpenRequest{"/settings", "", ""}},
        {"vanto://open/", OpenRequest{"/", "", ""}},
        {"vanto://open/a b/%C3%A9", OpenRequest{"/a%20b/%C3%A9", "", ""}},
        {"vanto://open/x/../y", OpenRequest{"/y", "", ""}},
        {"vanto://open/https://evil.example/", OpenRequest{"/https://evil.example/", "", ""}},
        {"vanto://open/" + long_path, OpenRequest{"/" + long_path, "", ""}},
        // Refused: the default page, without the link's query or fragment.
        {"vanto://open", kDefaultPage},
        {"vanto://open?tab=files", kDefaultPage},
        {"vanto://open//evil.example/", kDefaultPage},
        {"vanto://open/%2F%2Fevil.example", kDefaultPage},
        {"vanto://open/%252F%252Fevil.example", kDefaultPage},
        {"vanto://open/..%5C..", kDefaultPage},
        {"vanto://open/\\evil.example", kDefaultPage},
        {"vanto://open/%5Cevil.example", kDefaultPage},
        {"vanto://open/\t/evil.example", kDefaultPage},
        {"vanto://open/%09/evil.example", kDefaultPage},
        {"vanto://open/%0A/evil.example", kDefaultPage},
        {"vanto://open/%0D/evil.example", kDefaultPage},
        {"vanto://open/path/with%09tab", kDefaultPage},
        {"vanto://open/%2e%2e/%2e%2e//evil.example", kDefaultPage},
        {"vanto://open/x?q=%0A", kDefaultPage},
        {"vanto://open/x?q=a\\b#f", kDefaultPage},
        {"vanto://open/" + long_path + "a", kDefaultPage},
        {"vanto://open/" + long_path + "?q", kDefaultPage},
        // No open link.
        {"vanto://OPEN/inbox", std::nullopt},
        {"vanto://opened/inbox", std::nullopt},
        {"vanto://auth?code=abcdefghijklmnopqrstuvwxyz", std::nullopt},
        {"vanto:open/inbox", std::nullopt},
        {"https://open/inbox", std::nullopt},
    };
    for (const LinkCase& c : cases) {
        const auto link = web::parse_url(c.link);
        ASSERT_TRUE(link.ok()) << c.link;
        const auto request = read_open_link(*link);
        EXPECT_EQ(request, c.request) << c.link;
        // EXPECT_EQ does not end the test, so an absent request has to be skipped here before it
        // is dereferenced below.
        if (!request) continue;
        // Whatever a link holds, the page is the service's.
        const auto page = web::parse_url(open_request_url(kServiceOrigin, *request));
        // Parsing the built address again compares the origin a URL parser finds, which a check of
        // the string's beginning would not prove.
        ASSERT_TRUE(page.ok()) << c.link;
        EXPECT_EQ(page->origin(), kServiceOrigin) << c.link;
    }
}

// The event's script, written out.
std::string expected_event_script(std::string_view detail_json) {
    // dispatchEvent returns false when a listener cancelled the event, so the negation makes true
    // mean that the page took the link. A document of another origin answers false before any
    // event is created.
    return "(() => {\n  if (location.origin !== \"" + kServiceOrigin +
           "\") return false;\n  return !window.dispatchEvent(new CustomEvent(\"vanto:open\", { cancelable: true, "
           "detail: " + std::string(detail_json) + " }));\n})()";
}

// The path is pasted in without escaping, so pass only text that needs none inside a JavaScript
// string.
std::string expected_navigation(std::string_view path) {
    return "location.assign(\"" + kServiceOrigin + std::string(path) + "\")";
}

TEST(OpenLink, EveryValueStaysInItsLiteral) {
    // The path tries to close its string and run a navigation of its own. Quotes, backslashes and
    // the newline must come out escaped: the query's a\"b becomes a\\\"b. The expected text keeps
    // </script> and U+2028 as they are.
    const OpenRequest hostile{"/\"); location.assign('//evil.example'); (\"", "a\\\"b\n</script>", "\u2028x"};
    EXPECT_EQ(open_event_script(kServiceOrigin, hostile),
              expected_event_script("{\"path\":\"/\\\"); location.assign('//evil.example'); (\\\"\","
                                    "\"query\":\"a\\\\\\\"b\\n</script>\",\"fragment\":\"\u2028x\"}"));
    EXPECT_EQ(open_page_script("https://vanto.app/\"+x"), "location.assign(\"https://vanto.app/\\\"+x\")");
}

// The answer is the JSON text of the script's value, so "\"true\"" is a string and differs from
// the boolean true.
struct AnswerCase {
    std::optional<std::string> answer;  // as the engine reports the script's value
    bool navigates;
};

// Just the exact text true keeps the shell from navigating. Any other answer, or none, leads to
// the navigation, so a page that does not know the event still ends up showing the link's target.
TEST(OpenLink, ASecondLaunchAsksThePageThenNavigatesUnlessItCancelled) {
    const AnswerCase cases[] = {
        {"true", false},
        {"false", true},
        {std::nullopt, true},  // the script threw, the document went, or the patience ran out
        {"\"true\"", true},
        {"1", true},
        {"null", true},
    };
    for (const AnswerCase& c : cases) {
        const std::string name = c.answer.value_or("(no answer)");
        TestShell shell;
        shell.start();
        shell.mark();
        ASSERT_TRUE(shell.platform.open_link("vanto://open/inbox/42?tab=files#m3")) << name;

        // The ask precedes the requests that bring the window forward, and nothing navigates until
        // the answer arrives.
        std::vector<WindowRequest> expected{
            {WindowRequestKind::ask, expected_event_script(
                                         "{\"path\":\"/inbox/42\",\"query\":\"tab=files\",\"fragment\":\"m3\"}")}};
        for (int round = 0; round < 2; ++round) {  // the listener's, then on_second_launch's
            for (const auto& request : front_requests()) expected.push_back(request);
        }
        EXPECT_EQ(shell.requests_since_mark(), expected) << name;
        EXPECT_EQ(shell.main_window()->waiting_asks(), std::vector{kOpenEventPatience}) << name;

        // A second mark separates what the answer causes from what the launch caused.
        shell.mark();
        ASSERT_TRUE(shell.main_window()->answer_ask(c.answer)) << name;
        std::vector<WindowRequest> after;
        if (c.navigates) after.push_back({WindowRequestKind::eval, expected_navigation("/inbox/42?tab=files#m3")});
        EXPECT_EQ(shell.requests_since_mark(), after) << name;
        // One answer per link: a late second report finds nothing waiting.
        EXPECT_FALSE(shell.main_window()->answer_ask("false")) << name;
    }
}

// A link counts when it is the sole argument after the program path. In these cases one round of
// front_requests() remains, the one from on_second_launch, and no page is asked.
TEST(OpenLink, ASecondLaunchThatIsNoLaunchLinkOnlyBringsTheWindowForward) {
    const std::vector<std::string> cases[] = {
        {"--flag", "vanto://open/inbox"},
        {"vanto://open/inbox", "extra"},
        {"open/inbox"},
        {"vanto://OPEN/inbox"},
    };
    for (const auto& extra : cases) {
        // The program path takes the first place, as in a real command line; the link is looked
        // for after it.
        std::vector<std::string> args{std::string(InMemoryPlatform::kProgramPath)};
        args.insert(args.end(), extra.begin(), extra.end());
        TestShell shell;
        shell.start();
        shell.mark();
        ASSERT_TRUE(shell.platform.second_launch(Launch{args, "C:\\"})) << extra.front();
        EXPECT_EQ(shell.requests_since_mark(), front_requests()) << extra.front();
    }
}

// A refused link is not ignored: the page is asked to open "/app", and the link's own "?x=1" is
// gone from the event and from the later navigation.
TEST(OpenLink, ARefusedPathAsksForTheDefaultPage) {
    TestShell shell;
    shell.start();
    shell.mark();
    ASSERT_TRUE(shell.platform.open_link("vanto://open//evil.example/?x=1"));
    const auto requests = shell.requests_since_mark();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], (WindowRequest{WindowRequestKind::ask,
                                          expected_event_script("{\"path\":\"/app\",\"query\":\"\",\"fragment\":\"\"}")}));
    shell.mark();
    ASSERT_TRUE(shell.main_window()->answer_ask(std::nullopt));
    EXPECT_EQ(shell.requests_since_mark(),
              (std::vector<WindowRequest>{{WindowRequestKind::eval, expected_navigation("/app")}}));
}

// Such a document could only answer false to the event script, so the navigation takes the place
// of the ask at the front of the list.
TEST(OpenLink, ADocumentOfAnotherOriginIsNavigatedWithoutBeingAsked) {
    // Another port of the service's host is another origin too.
    const std::string other_port = "https://" + testing::service_host() + ":1/app";
    // The origin of about:blank is opaque and equals no other, so it needs no rule of its own.
    for (const std::string& shown : {std::string("https://evil.example/page"), std::string("about:blank"), other_port}) {
        TestShell shell;
        shell.start();
        shell.main_window()->show_document(shown);
        shell.mark();
        ASSERT_TRUE(shell.platform.open_link("vanto://open/inbox"));
        std::vector<WindowRequest> expected{{WindowRequestKind::eval, expected_navigation("/inbox")}};
        for (int round = 0; round < 2; ++round) {
            for (const auto& request : front_requests()) expected.push_back(request);
        }
        EXPECT_EQ(shell.requests_since_mark(), expected) << shown;
        EXPECT_TRUE(shell.main_window()->waiting_asks().empty()) << shown;
    }
}

TEST(OpenLink, AWindowThatCannotAskIsNavigated) {
    TestShell shell;
    // A failed ask is still recorded, which is why it comes first below and the navigation second,
    // without any answer being given.
    shell.platform.failures.window_requests = true;
    shell.start();
    shell.mark();
    ASSERT_TRUE(shell.platform.open_link("vanto://open/inbox"));
    const auto requests = shell.requests_since_mark();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, WindowRequestKind::ask);
    EXPECT_EQ(requests[1], (WindowRequest{WindowRequestKind::eval, expected_navigation("/inbox")}));
}

TEST(OpenLink, AnAnswerAfterTheWindowClosedChangesNothing) {
    TestShell shell;
    shell.start();
    ASSERT_TRUE(shell.platform.open_link("vanto://open/inbox"));
    // Taken before the window closes, because its record and its waiting ask are examined
    // afterwards.
    const auto window = shell.main_window();
    ASSERT_TRUE(shell.platform.close_window("main"));
    const std::size_t before = window->requests().size();
    // The ask is still waiting, so the answer is accepted. "false" would navigate an open window;
    // here the number of requests must not change.
    ASSERT_TRUE(window->answer_ask("false"));
    EXPECT_EQ(window->requests().size(), before);

    // And with no window at all, a link is dropped.
    EXPECT_TRUE(shell.platform.open_link("vanto://open/inbox"));
    EXPECT_TRUE(window->waiting_asks().empty());
}

struct FirstLaunchCase {
    std::vector<std::string> args;  // after the program path
    std::string first_page;
};

// The link's page becomes the address of the first navigation. Refused pages, other links and
// extra arguments all lead to "/app".
TEST(OpenLink, AFirstLaunchWithAnOpenLinkStartsOnItsPage) {
    const FirstLaunchCase cases[] = {
        {{"vanto://open/inbox/42?tab=files"}, "/inbox/42?tab=files"},
        {{"vanto://open/%2F%2Fevil.example"}, "/app"},
        {{"vanto://auth?code=abcdefghijklmnopqrstuvwxyz"}, "/app"},
        {{"vanto://elsewhere/inbox"}, "/app"},
        {{"--flag", "vanto://open/inbox"}, "/app"},
        {{"vanto://open/inbox", "extra"}, "/app"},
        {{"open/inbox"}, "/app"},
        {{}, "/app"},
    };
    for (const FirstLaunchCase& c : cases) {
        std::vector<std::string> args{std::string(InMemoryPlatform::kProgramPath)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // front() on an empty vector is undefined, so the case without arguments gets a name of
        // its own.
        const std::string name = c.args.empty() ? "(none)" : c.args.front();
        TestShell shell(Launch{args, "C:\\"});
        shell.start();
        // The window opened there, and the page is not asked about a link it was opened for.
        EXPECT_EQ(shell.main_window()->requests(),
                  (std::vector<WindowRequest>{{WindowRequestKind::navigate, kServiceOrigin + c.first_page}}))
            << name;
    }
}

}  // namespace
}  // namespace vanto::app
