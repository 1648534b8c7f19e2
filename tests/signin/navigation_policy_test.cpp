/*
 * Checks where a navigation or a new-window request ends: in the window, with an outside handler,
 * in a sign-in, or nowhere. The tests start a TestShell, ask the in-memory platform to navigate or
 * open a window, and then read the decision, the URLs handed outside and the pending record of the
 * Login. The first test also holds the window's navigation_scope to the same table, so the two
 * statements of the policy cannot drift apart.
 */
#include "signin/navigation_policy.h"

#include <gtest/gtest.h>

#include "shell/test_shell.h"

namespace vanto::signin {
namespace {

using shell::NavigationDecision;
using shell::NewWindowResponse;
using testing::kServiceOrigin;
using testing::TestShell;

// What a navigation causes besides its decision. Both opened and sign_in hand exactly one URL
// outside, but sign_in also leaves a pending record and opens the service's desktop start page
// instead of the requested URL.
enum class Effect { none, opened, sign_in };

struct NavigationCase {
    std::string url;
    NavigationDecision decision;
    Effect effect;
    std::string opened = {};  // the URL handed outside, when it differs from `url`
};

TEST(NavigationPolicy, DecidesEveryKindOfNavigation) {
    const std::string host = testing::service_host();
    // The sign-in path is matched exactly after the query and fragment are set aside: a trailing
    // slash, a capital G or an escaped slash makes it an ordinary page. An https URL is matched by
    // host, so port 8443 stays, whereas a blob: URL is matched by its whole origin, so a different
    // port or scheme is refused. A host with a trailing dot counts as another host. The schemes
    // httpss and vanto-assets catch a comparison by prefix.
    const NavigationCase cases[] = {
        // 1: the Google sign-in start becomes the browser handoff.
        {kServiceOrigin + "/auth/google/start", NavigationDecision::deny, Effect::sign_in},
        {kServiceOrigin + "/auth/google/start?next=/app/x", NavigationDecision::deny, Effect::sign_in},
        {kServiceOrigin + "/auth/google/start#top", NavigationDecision::deny, Effect::sign_in},
        {"HTTPS://" + host + "/auth/google/start", NavigationDecision::deny, Effect::sign_in},
        // 2: any other page of the service stays.
        {kServiceOrigin + "/app", NavigationDecision::allow, Effect::none},
        {kServiceOrigin + "/", NavigationDecision::allow, Effect::none},
        {kServiceOrigin + "/auth/google/start/", NavigationDecision::allow, Effect::none},
        {kServiceOrigin + "/auth/Google/start", NavigationDecision::allow, Effect::none},
        {kServiceOrigin + "/auth/google/start%2F", NavigationDecision::allow, Effect::none},
        {"HTTPS://" + host + "/App", NavigationDecision::allow, Effect::none},
        {"https://" + host + ":8443/app", NavigationDecision::allow, Effect::none},
        {"https://user:pw@" + host + "/app", NavigationDecision::allow, Effect::none},
        // A blob: document of the service origin stays...
        {"blob:" + kServiceOrigin + "/2f6a1e4c-0000-4000-8000-000000000000", NavigationDecision::allow, Effect::none},
        {"BLOB:" + kServiceOrigin + "/2f6a1e4c-0000-4000-8000-000000000000", NavigationDecision::allow, Effect::none},
        // ...one of any other origin, a document of no origin and the shell's own
        // asset page would take the window from the service: they go nowhere.
        {"blob:https://evil.example/2f6a1e4c-0000-4000-8000-000000000000", NavigationDecision::deny, Effect::none},
        {"blob:https://sub." + host + "/2f6a1e4c", NavigationDecision::deny, Effect::none},
        {"blob:http://" + host + "/2f6a1e4c", NavigationDecision::deny, Effect::none},
        {"blob:https://" + host + ":1/2f6a1e4c", NavigationDecision::deny, Effect::none},
        {"blob:null/2f6a1e4c", NavigationDecision::deny, Effect::none},
        {"data:text/html,<p>hi</p>", NavigationDecision::deny, Effect::none},
        {"about:blank", NavigationDecision::deny, Effect::none},
        {"about:srcdoc", NavigationDecision::deny, Effect::none},
        {"vanto-asset://localhost/", NavigationDecision::deny, Effect::none},
        // 7: other https hosts leave for the browser.
        {"https://evil.example/", NavigationDecision::deny, Effect::opened},
        {"https://sub." + host + "/app", NavigationDecision::deny, Effect::opened},
        {"https://" + host + "./app", NavigationDecision::deny, Effect::opened},
        {"https://evil.example/auth/google/start", NavigationDecision::deny, Effect::opened},
        // 8: http, the service host included, is not upgraded.
        {"http://" + host + "/app", NavigationDecision::deny, Effect::opened},
        {"http://" + host + "/auth/google/start", NavigationDecision::deny, Effect::opened},
        {"HTTP://Example.COM/x", NavigationDecision::deny, Effect::opened, "http://example.com/x"},
        // 9: mail goes to the mail handler.
        {"mailto:support@example.com", NavigationDecision::deny, Effect::opened},
        // 10: everything else is refused and nothing opens.
        {"file:///C:/Windows/win.ini", NavigationDecision::deny, Effect::none},
        {"ftp://example.com/", NavigationDecision::deny, Effect::none},
        {"tel:+15550100", NavigationDecision::deny, Effect::none},
        {"vanto://auth?code=abcdefghijklmnopqrstu", NavigationDecision::deny, Effect::none},
        {"javascript:alert(1)", NavigationDecision::deny, Effect::none},
        {"httpss://" + host + "/app", NavigationDecision::deny, Effect::none},
        {"vanto-assets://localhost/", NavigationDecision::deny, Effect::none},
    };
    for (const NavigationCase& c : cases) {
        // A new shell for each row keeps opened URLs, a pending sign-in and the current page from
        // carrying over into the next one.
        TestShell shell;
        shell.start();
        const auto decision = shell.platform.navigate("main", c.url);
        ASSERT_TRUE(decision) << c.url;
        EXPECT_EQ(*decision, c.decision) << c.url;

        const auto opened = shell.platform.opened_urls();
        const bool pending = shell.login().take_pending().has_value();
        switch (c.effect) {
        case Effect::none:
            EXPECT_TRUE(opened.empty()) << c.url;
            EXPECT_FALSE(pending) << c.url;
            break;
        case Effect::opened:
            ASSERT_EQ(opened.size(), 1u) << c.url;
            EXPECT_EQ(opened[0], (shell::OpenedUrl{c.opened.empty() ? c.url : c.opened, std::nullopt}));
            EXPECT_FALSE(pending) << c.url;
            break;
        case Effect::sign_in:
            ASSERT_EQ(opened.size(), 1u) << c.url;
            // Compared up to "challenge=" and no further; the value after it is left open.
            EXPECT_TRUE(opened[0].url.starts_with(kServiceOrigin + "/auth/desktop/start?challenge=")) << c.url;
            EXPECT_TRUE(pending) << c.url;
            break;
        }
        // The scope handed to the window shell says the same, case for case:
        // inside it exactly what is allowed with no side effect.
        const auto& scope = shell.main_window()->properties().navigation_scope;
        ASSERT_TRUE(scope.has_value());
        const auto parsed = web::parse_url(c.url);
        ASSERT_TRUE(parsed) << c.url;
        // The sign-in start is on the service host and yet must lie outside the scope. If the
        // scope let it in, the two accounts of the policy would disagree about a page that is
        // denied and handed to the browser.
        EXPECT_EQ(shell::in_navigation_scope(*scope, *parsed),
                  c.decision == NavigationDecision::allow && c.effect == Effect::none)
            << c.url;

        // A denied navigation leaves the window on the page it showed.
        const auto current = shell.main_window()->current_url();
        ASSERT_TRUE(current);
        if (c.decision == NavigationDecision::deny) {
            // Start-up leaves the main window on /app, so that is the page a refusal must
            // preserve, also when a browser or a sign-in was opened.
            EXPECT_EQ(*current, kServiceOrigin + "/app") << c.url;
        }
    }
}

TEST(NavigationPolicy, NewWindowsAreNeverOpened) {
    const std::string host = testing::service_host();
    // The flag says whether the URL goes to an outside handler; the answer to the page is deny in
    // either case. Pages of the service go outside here too, although the same /app stays in the
    // window when it is navigated to. The schemes marked false are dropped without opening
    // anything.
    const std::pair<std::string, bool> cases[] = {
        {kServiceOrigin + "/app", true},
        {kServiceOrigin + "/auth/google/start", true},
        {"https://example.com/", true},
        {"http://" + host + "/", true},
        {"mailto:a@example.com", true},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"blob:" + kServiceOrigin + "/id", false},
        {"tel:+15550100", false},
        {"file:///etc/passwd", false},
        {"vanto-asset://localhost/", false},
    };
    for (const auto& [url, opens] : cases) {
        TestShell shell;
        shell.start();
        EXPECT_EQ(shell.platform.request_new_window("main", url), NewWindowResponse::deny) << url;
        const auto opened = shell.platform.opened_urls();
        EXPECT_EQ(opened.size(), opens ? 1u : 0u) << url;
        // The size check above does not stop the test when it fails, so the list is tested again
        // before its first element is read.
        if (opens && !opened.empty()) {
            EXPECT_EQ(opened[0].url, url);
        }
        // The new-window hook never starts a sign-in, whatever the path.
        EXPECT_FALSE(shell.login().take_pending()) << url;
        // The one window is the main window from start-up, so the request built no second one.
        EXPECT_EQ(shell.platform.built_window_count(), 1u);
    }
}

TEST(NavigationPolicy, FailingOpenerStillDenies) {
    TestShell shell;
    // With this text set, opening a URL fails. The decision must not depend on that result: if a
    // failed open turned into allow, the foreign page would load in the main window.
    shell.platform.failures.open_url = "no handler";
    shell.start();
    EXPECT_EQ(shell.platform.navigate("main", "https://example.com/"), NavigationDecision::deny);
    EXPECT_EQ(shell.platform.request_new_window("main", "https://example.com/"), NewWindowResponse::deny);
    EXPECT_EQ(shell.platform.navigate("main", kServiceOrigin + "/auth/google/start"), NavigationDecision::deny);
    // The handoff's record stays although the browser never opened.
    EXPECT_TRUE(shell.login().take_pending());
}

}  // namespace
}  // namespace vanto::signin
