/*
 * Runs the application on an in-memory platform from set-up to the end of the process. Most tests
 * start a TestShell, hand it launches, links or failures, and compare the window requests, schemes
 * and sign-in state that result. The order of set-up matters: the window comes first, then the
 * notification relay, the link scheme and the sign-in completion, and a failure leaves the later
 * steps unwired. On a second launch the link's listeners run before the window is brought forward.
 * The ProcessEnd tests call run() in a child process, since they judge its exit status and what it
 * writes to stderr.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include "app/set_up.h"
#include "embedded/desktop_api_js.h"
#include "config/app_settings.h"
#include "shell/contract/handover.h"
#include "signin/sign_in_completion.h"
#include "shell/test_shell.h"

namespace vanto::app {
namespace {

using shell::InMemoryPlatform;
using shell::Launch;
using shell::WindowRequest;
using shell::WindowRequestKind;
using testing::front_requests;
using testing::kServiceOrigin;
using testing::TestShell;

// The window's page script is the bridge script with the desktop marker filled
// in for the platform, and nothing else changed.
void expect_page_script_for(const std::string& script, std::string_view marker) {
    // Compares the script in three pieces: the text before the placeholders, the marker itself,
    // and the rest.
    const std::string_view raw = embedded::desktop_api_js_text();
    const std::string_view placeholders = "{ platform: '__VANTO_PLATFORM__', version: '__VANTO_VERSION__' }";
    // The placeholder text has to match the embedded script character for character. If the
    // script's wording changes, this search fails before any piece is compared.
    const std::size_t at = raw.find(placeholders);
    ASSERT_NE(at, std::string_view::npos);
    EXPECT_EQ(script.substr(0, at), raw.substr(0, at));
    EXPECT_EQ(script.substr(at, marker.size()), marker);
    // The two offsets differ because the marker and the placeholders differ in length: the windows
    // marker has 41 characters and the placeholders 64, so the same tail starts 23 characters
    // earlier in the filled script.
    EXPECT_EQ(script.substr(at + marker.size()), raw.substr(at + placeholders.size()));
}

TEST(StartUp, BuildsTheShellAndTheMainWindow) {
    TestShell shell;
    // Sixteen bytes make four for each of the 2 by 2 pixels. The icon is set before start()
    // because the settings are built from the platform during start-up.
    shell.platform.icon = config::WindowIcon{std::vector<std::uint8_t>(16, 1), 2, 2};
    shell.start();

    // The configuration was built on a thread of its own with an 8 MiB stack.
    EXPECT_EQ(shell.platform.thread_stack_sizes(), std::vector<std::size_t>{8388608});
    EXPECT_EQ(shell.app().settings().window_icon->width, 2u);
    // Later launches find the running instance by this identifier, so it has to be the one from
    // the settings.
    EXPECT_EQ(shell.platform.single_instance_identifier(), shell.app().settings().identifier);

    ASSERT_EQ(shell.platform.built_window_count(), 1u);
    const auto window = shell.main_window();
    ASSERT_TRUE(window);
    const shell::WindowProperties& properties = window->properties();
    EXPECT_EQ(properties.label, "main");
    ASSERT_TRUE(properties.url);
    EXPECT_EQ(properties.url->href(), kServiceOrigin + "/app");
    EXPECT_EQ(properties.title, "VANTO");
    expect_page_script_for(properties.page_script, "{ platform: 'windows', version: '0.1.3' }");
    EXPECT_EQ(properties.inner_size.width, 1280);
    EXPECT_EQ(properties.inner_size.height, 820);
    ASSERT_TRUE(properties.min_inner_size);
    EXPECT_EQ(properties.min_inner_size->width, 880);
    EXPECT_EQ(properties.min_inner_size->height, 560);
    EXPECT_FALSE(properties.decorations);
    // The first navigation the hook saw was the application page, and it was allowed.
    EXPECT_EQ(window->requests(), (std::vector<WindowRequest>{{WindowRequestKind::navigate, kServiceOrigin + "/app"}}));

    EXPECT_EQ(shell.platform.registered_schemes(), std::vector<std::string>{"vanto"});
    // Starting up must not send any address to the system's browser.
    EXPECT_TRUE(shell.platform.opened_urls().empty());
}

TEST(StartUp, PageScriptCarriesThePlatformsName) {
    TestShell shell;
    // The name comes from the platform object and not from the machine the test runs on, so it has
    // to be set before start() builds the page script.
    shell.platform.os = "linux";
    shell.start();
    expect_page_script_for(shell.main_window()->properties().page_script, "{ platform: 'linux', version: '0.1.3' }");
}

// set_up() is called directly here, so a failure comes back as a Result that can be examined;
// through run() the same failure ends the process.
TEST(SetUp, StopsAtTheFirstFailureInItsOrder) {
    const std::string link = "vanto://auth?code=abcdefghijklmnopqrstuvwxyz";
    const shell::ActivationReport click{"tap", shell::Notification{3, "T", ""}, std::nullopt};
    {
        // The window cannot be built: nothing after it is wired.
        TestShell shell;
        shell.platform.failures.build_window = "no web view";
        shell.start_without_set_up();
        auto result = set_up(shell.app());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "no web view");
        EXPECT_EQ(shell.platform.built_window_count(), 0u);
        // Registering the scheme follows the window, so an empty list shows that set-up stopped in
        // between.
        EXPECT_TRUE(shell.platform.registered_schemes().empty());
    }
    {
        // The scheme cannot be registered: the window and the relay exist, the completion does not.
        TestShell shell;
        shell.platform.failures.register_link_scheme = "access denied";
        shell.start_without_set_up();
        auto result = set_up(shell.app());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "access denied");
        ASSERT_EQ(shell.platform.built_window_count(), 1u);
        // Gives a sign-in completion something to take. If one were wired, the link below would
        // use up this record and add an exchange script to the requests.
        shell.login().replace_pending(signin::PendingSignIn{"V", "/next"});
        shell.mark();
        ASSERT_TRUE(shell.platform.open_link(link));
        EXPECT_EQ(shell.requests_since_mark(), front_requests());  // on_second_launch only
        // The record is still there, which confirms that no completion listened for the link.
        EXPECT_TRUE(shell.login().take_pending());
        shell.mark();
        ASSERT_TRUE(shell.platform.activate_notification(click));
        // The relay was wired before the scheme failed, so a clicked notification still reaches
        // the window.
        EXPECT_EQ(shell.requests_since_mark().size(), 4u);
    }
}

// A link is taken from a second launch when the arguments are exactly the program and the link; a
// flag before it or a word after it turns the launch into a plain request to come forward. An
// empty argument list must be handled too, although it lacks even the program path.
TEST(SecondLaunch, BringsTheWindowForwardAndHandsLinksOver) {
    struct HandoverCase {
        std::string name;
        std::vector<std::string> args;
        bool completes;  // the sign-in completion ran (and took the pending record)
    };
    const std::string program(InMemoryPlatform::kProgramPath);
    const std::string link = "vanto://auth?code=abcdefghijklmnopqrstuvwxyz";
    const HandoverCase cases[] = {
        {"double-click", {program}, false},
        {"completion link", {program, link}, true},
        {"scheme in capitals", {program, "VANTO://auth?code=abcdefghijklmnopqrstuvwxyz"}, true},
        {"link of another host", {program, "vanto://settings?code=abcdefghijklmnopqrstuvwxyz"}, false},
        {"two extra arguments", {program, "--flag", link}, false},
        {"link then another argument", {program, link, "x"}, false},
        {"not a URL", {program, "auth?code=abcdefghijklmnopqrstuvwxyz"}, false},
        {"another scheme", {program, "https://auth?code=abcdefghijklmnopqrstuvwxyz"}, false},
        {"no arguments at all", {}, false},
    };
    for (const HandoverCase& c : cases) {
        TestShell shell;
        shell.start();
        // Both values come back in the exchange script of a completed case, "/next" as a quoted
        // string. The cases that do not complete must leave the record alone.
        shell.login().replace_pending(signin::PendingSignIn{"V", "/next"});
        shell.mark();
        ASSERT_TRUE(shell.platform.second_launch(Launch{c.args, "C:\\elsewhere"})) << c.name;

        // A completed sign-in yields the exchange script, then its own round of bringing the
        // window forward, then the round from on_second_launch. The other cases have the last
        // round alone.
        std::vector<WindowRequest> expected;
        if (c.completes) {
            expected.push_back({WindowRequestKind::eval,
                                testing::expected_exchange_script("abcdefghijklmnopqrstuvwxyz", "V", "\"/next\"")});
            for (const auto& request : front_requests()) expected.push_back(request);
        }
        for (const auto& request : front_requests()) expected.push_back(request);
        EXPECT_EQ(shell.requests_since_mark(), expected) << c.name;
        // take_pending() also removes the record, so it can be asked just once per case. It finds
        // nothing exactly where the completion ran, hence the negation.
        EXPECT_EQ(shell.login().take_pending().has_value(), !c.completes) << c.name;
        EXPECT_EQ(shell.platform.built_window_count(), 1u) << c.name;
    }
}

// The listener notes how many requests the window had when the link arrived. An unchanged count
// proves that the delivery came before on_second_launch brought the window forward.
TEST(SecondLaunch, LinkDeliveryPrecedesTheCallback) {
    TestShell shell;
    shell.start();
    std::vector<std::string> order;
    shell.app().link_scheme().add_opened_link_listener([&](const std::vector<web::Url>& urls) {
        ASSERT_EQ(urls.size(), 1u);
        order.push_back("delivered " + std::string(urls[0].href()));
        // on_second_launch has not brought the window forward yet.
        order.push_back("requests " + std::to_string(shell.main_window()->requests().size()));
    });
    // The link's host is neither auth nor open, so the listeners from set-up add no requests that
    // would disturb this count.
    const std::size_t before = shell.main_window()->requests().size();
    ASSERT_TRUE(shell.platform.open_link("vanto://other"));
    EXPECT_EQ(order, (std::vector<std::string>{"delivered vanto://other", "requests " + std::to_string(before)}));
    EXPECT_EQ(shell.app().link_scheme().current_link().size(), 1u);
}

TEST(SecondLaunch, UnhandledHandoverReachesNothing) {
    TestShell shell;
    shell.start();
    shell.mark();
    // The data is a well-formed handover with a valid completion link, so the kind it is delivered
    // under is the sole reason for the refusal.
    const auto data = shell::encode_handover(Launch{{"vanto.exe", "vanto://auth?code=abcdefghijklmnopqrstuvwxyz"}, ""});
    EXPECT_FALSE(shell.platform.deliver_handover(1544, data));
    EXPECT_TRUE(shell.requests_since_mark().empty());
    // A refused handover must not replace the current link either.
    EXPECT_TRUE(shell.app().link_scheme().current_link().empty());

    // The older '|' form is handled like the current one.
    const std::string legacy = "C:\\dir|vanto.exe|vanto://x";
    // The older form puts the directory first and the arguments after it, separated by '|'. The
    // span leaves out the string's terminating zero. The link is neither a sign-in nor an open
    // link, so one round of front_requests() is expected.
    EXPECT_TRUE(shell.platform.deliver_handover(
        shell::kHandoverKindLegacy, std::span(reinterpret_cast<const std::uint8_t*>(legacy.data()), legacy.size())));
    EXPECT_EQ(shell.requests_since_mark(), front_requests());
    EXPECT_EQ(shell.app().link_scheme().current_link().size(), 1u);
}

// The launch still counts as handled although no window is left to bring forward. The count of
// built windows stays at 1, so none is built in its place.
TEST(SecondLaunch, ClosedWindowIsNotBroughtBack) {
    TestShell shell;
    shell.start();
    ASSERT_TRUE(shell.platform.close_window("main"));
    shell.mark();
    ASSERT_TRUE(shell.platform.second_launch(Launch{{"vanto.exe"}, ""}));
    EXPECT_TRUE(shell.requests_since_mark().empty());
    EXPECT_EQ(shell.platform.built_window_count(), 1u);
}

// A completion link on the first command line is recorded but starts no exchange. An open link
// differs: it is used to choose the first page.
TEST(FirstLaunch, LinkGivenAtStartReachesNoListener) {
    const std::string link = "vanto://auth?code=abcdefghijklmnopqrstuvwxyz";
    TestShell shell(Launch{{std::string(InMemoryPlatform::kProgramPath), link}, "C:\\"});
    shell.start();
    // Recorded as the current link, but the window simply opened on the application page.
    ASSERT_EQ(shell.app().link_scheme().current_link().size(), 1u);
    EXPECT_EQ(shell.app().link_scheme().current_link()[0].href(), link);
    // Compared without a mark, so this is the window's full record since it was built.
    EXPECT_EQ(shell.main_window()->requests(),
              (std::vector<WindowRequest>{{WindowRequestKind::navigate, kServiceOrigin + "/app"}}));
}

class ProcessEnd : public ::testing::Test {
protected:
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork of the parent. That matters because start-up creates threads, and a fork copies just
    // the calling thread.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProcessEnd, ClosingTheWindowEndsTheProcessWithStatusZero) {
    // The pattern "^$" demands an empty stderr, so a clean status with a stray message still
    // fails. The loop is driven by the test: closing the main window ends it, even with a sign-in
    // pending.
    EXPECT_EXIT(
        {
            InMemoryPlatform platform;
            platform.drive_loop = [](InMemoryPlatform& p) {
                p.navigate("main", kServiceOrigin + "/auth/google/start");  // a sign-in left pending
                p.close_window("main");
            };
            run(platform);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(ProcessEnd, SecondInstanceEndsSilentlyWithStatusZero) {
    // The build_window failure is a tripwire: an instance that went on to build its window would
    // die with that message and fail both the status and the empty output.
    EXPECT_EXIT(
        {
            InMemoryPlatform platform(Launch{{"vanto.exe", "vanto://auth?code=abcdefghijklmnopqrstuvwxyz"}, ""});
            platform.failures.other_instance_running = true;
            platform.failures.build_window = "a second instance must never build a window";
            run(platform);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// A plain function pointer is enough for fail because the lambdas below capture nothing.
struct FatalCase {
    std::string name;
    void (*fail)(shell::InMemoryFailures&);
    std::string message;
};

// The message shows the stage that failed: the thread has its own text, the event loop and
// notifications fail "while running", and the window and scheme fail "while setting up".
TEST_F(ProcessEnd, StartUpFailuresAreFatalWithTheirMessage) {
    const FatalCase cases[] = {
        {"thread", [](shell::InMemoryFailures& f) { f.run_on_thread = "Resource temporarily unavailable"; },
         "unable to create thread with 8MiB stack: Resource temporarily unavailable"},
        {"event loop", [](shell::InMemoryFailures& f) { f.create_event_loop = "no display"; },
         "error while running VANTO: no display"},
        {"notifications", [](shell::InMemoryFailures& f) { f.start_notifications = "no notification centre"; },
         "error while running VANTO: no notification centre"},
        {"window", [](shell::InMemoryFailures& f) { f.build_window = "Could not find the WebView2 Runtime"; },
         "error while setting up VANTO: Could not find the WebView2 Runtime"},
        {"scheme", [](shell::InMemoryFailures& f) { f.register_link_scheme = "access denied"; },
         "error while setting up VANTO: access denied"},
    };
    for (const FatalCase& c : cases) {
        // The message is used as a regular expression for the whole of stderr, so a new case
        // containing characters such as '.' or '(' has to escape them. Closing the window in the
        // loop lets a run that wrongly succeeds end with status zero, which EXPECT_DEATH rejects,
        // instead of hanging.
        EXPECT_DEATH(
            {
                InMemoryPlatform platform;
                c.fail(platform.failures);
                platform.drive_loop = [](InMemoryPlatform& p) { p.close_window("main"); };
                run(platform);
            },
            "^" + c.message + "\n$")
            << c.name;
    }
}

}  // namespace
}  // namespace vanto::app
