#include "signin/sign_in_completion.h"

#include <gtest/gtest.h>

#include "shell/test_shell.h"
#include "signin/login.h"
#include "web/base64url.h"

namespace vanto::signin {
namespace {

using shell::WindowRequest;
using shell::WindowRequestKind;
using testing::expected_exchange_script;
using testing::front_requests;
using testing::kServiceOrigin;
using testing::TestShell;

// 32 characters with both "-" and "_" among them, so it lies within the accepted 20 to 128 and
// exercises the two non-alphanumeric characters that a code may have.
const std::string kCode = "AbCdEfGhIjKlMnOpQrSt-_0123456789";

// The script expected when the window shows a document of another origin. It holds neither code
// nor verifier, only a move to the service's own login page.
const std::string kFailedScript = "location.assign(\"" + kServiceOrigin + "/login?error=desktop\")";

// The page gets its script before the window is raised, whose repaint would hold it up.
std::vector<WindowRequest> eval_then_front(std::string script) {
    std::vector<WindowRequest> requests{{WindowRequestKind::eval, std::move(script)}};
    for (const auto& request : front_requests()) requests.push_back(request);
    return requests;
}

// The verifier that the shell stored: the base64url form of the platform's last random bytes.
std::string last_verifier(const TestShell& shell) {
    // Needs an earlier navigation that drew random bytes, because back() on an empty list is
    // undefined. The fill is copied into a local so that the span below has storage that outlives
    // the call.
    const auto random = shell.platform.random_fills().back();
    return web::base64url_encode(std::span<const unsigned char>(random));
}

TEST(SignInCompletion, WholeRoadFromStartToExchange) {
    TestShell shell;
    shell.start();
    // The next value is percent-encoded as a whole: %2F, %3F and %3D decode to "/", "?" and "=",
    // which gives the "/billing?tab=1" expected in the script. Without the encoding an "&" inside
    // a next path would end it early.
    ASSERT_EQ(shell.platform.navigate("main", kServiceOrigin + "/auth/google/start?next=%2Fbilling%3Ftab%3D1"),
              shell::NavigationDecision::deny);
    const std::string verifier = last_verifier(shell);
    shell.mark();

    ASSERT_TRUE(shell.platform.open_link("vanto://auth?code=" + kCode));

    // complete_sign_in evaluates and brings the window forward, then on_second_launch brings it forward again.
    auto expected = eval_then_front(expected_exchange_script(kCode, verifier, "\"/billing?tab=1\""));
    for (const auto& request : front_requests()) expected.push_back(request);
    EXPECT_EQ(shell.requests_since_mark(), expected);
    // The exchange took the entry out of Login, which is what makes the second delivery below
    // harmless to the page: it has no verifier left to send.
    EXPECT_FALSE(shell.login().take_pending());

    // The same link again finds nothing pending: the window only comes forward.
    shell.mark();
    ASSERT_TRUE(shell.platform.open_link("vanto://auth?code=" + kCode));
    // Two rounds of front requests again, one from complete_sign_in and one from on_second_launch,
    // but no eval before them.
    auto twice = front_requests();
    for (const auto& request : front_requests()) twice.push_back(request);
    EXPECT_EQ(shell.requests_since_mark(), twice);
}

TEST(SignInCompletion, TwoStartsInARowExchangeWithTheSecondVerifier) {
    TestShell shell;
    shell.start();
    ASSERT_TRUE(shell.platform.navigate("main", kServiceOrigin + "/auth/google/start?next=/first"));
    const std::string first = last_verifier(shell);
    ASSERT_TRUE(shell.platform.navigate("main", kServiceOrigin + "/auth/google/start?next=/second"));
    const std::string second = last_verifier(shell);
    // If both starts gave the same verifier, the comparison below could not tell which of them was
    // used.
    ASSERT_NE(first, second);
    shell.mark();

    // Called directly rather than through open_link, so on_second_launch has no part and the
    // window comes forward once, not twice.
    complete_sign_in(shell.app(), {*web::parse_url("vanto://auth?code=" + kCode)});
    EXPECT_EQ(shell.requests_since_mark(), eval_then_front(expected_exchange_script(kCode, second, "\"/second\"")));
}

// One link with the state before and after it. requests is the full list in order, so an extra or
// missing request fails the case; an empty list means that the link was passed over entirely.
struct LinkCase {
    std::string link;
    bool pending_before;
    std::vector<WindowRequest> requests;
    // Tells a refused code from an absent one: both only bring the window forward, but a refused
    // code uses up the pending sign-in and an absent one leaves it waiting.
    bool pending_after;
};

TEST(SignInCompletion, EachLinkHasItsDefinedOutcome) {
    // Lengths on either side of both limits: 20 and 128 are accepted, 19 and 129 refused. The
    // longer links below are built on the 20-character one, so that an added character is refused
    // for what it is and not for length.
    const std::string c19(19, 'a'), c20(20, 'b'), c128(128, 'c'), c129(129, 'd');
    const std::vector<WindowRequest> none;
    const std::vector<WindowRequest> front = front_requests();
    // "V" and "/next" must stay the same as the PendingSignIn that the loop below puts in place.
    const auto exchange = [](std::string_view code) {
        return eval_then_front(expected_exchange_script(code, "V", "\"/next\""));
    };
    // A code is judged after form decoding: "+" becomes a space, %27 an apostrophe, %C3%A9 two
    // bytes past ASCII and %00 a NUL, and each is refused. The scheme matches in either case
    // ("VANTO") while the host does not ("AUTH").
    const LinkCase cases[] = {
        {"vanto://auth?code=" + c20, true, exchange(c20), false},
        {"vanto://auth?code=" + c128, true, exchange(c128), false},
        {"vanto://auth?code=" + c19, true, front, false},
        {"vanto://auth?code=" + c129, true, front, false},
        {"vanto://auth?code=", true, front, false},
        {"vanto://auth?code=" + c20 + ".", true, front, false},
        {"vanto://auth?code=" + c20 + "=", true, front, false},
        {"vanto://auth?code=" + c20 + "%20", true, front, false},
        {"vanto://auth?code=" + c20 + "+", true, front, false},
        {"vanto://auth?code=" + c20 + "%27", true, front, false},
        {"vanto://auth?code=" + c20 + "%C3%A9", true, front, false},
        {"vanto://auth?code=" + c20 + "%00", true, front, false},
        // Percent escapes are decoded before the check.
        {"vanto://auth?code=%41" + c20, true, exchange("A" + c20), false},
        // Only the first "code" pair counts.
        {"vanto://auth?code=short&code=" + c20, true, front, false},
        {"vanto://auth?state=x&code=" + c20 + "&code=zzz", true, exchange(c20), false},
        // Path, port, user information and fragment are not looked at.
        {"vanto://auth/callback?code=" + c20, true, exchange(c20), false},
        {"vanto://user@auth:99/x?code=" + c20 + "#frag", true, exchange(c20), false},
        {"VANTO://auth?code=" + c20, true, exchange(c20), false},
        // No code: the window comes forward and the sign-in keeps waiting.
        {"vanto://auth", true, front, true},
        {"vanto://auth?codes=" + c20, true, front, true},
        {"vanto://auth?Code=" + c20, true, front, true},
        // Nothing pending: the window only comes forward.
        {"vanto://auth?code=" + c20, false, front, false},
        // Not a completion link: nothing happens at all.
        {"vanto://AUTH?code=" + c20, true, none, true},
        {"vanto://auth.example?code=" + c20, true, none, true},
        {"vanto:auth?code=" + c20, true, none, true},
        {"vanto:///auth?code=" + c20, true, none, true},
        {"https://auth?code=" + c20, true, none, true},
        {"vantos://auth?code=" + c20, true, none, true},
    };
    for (const LinkCase& c : cases) {
        // A new shell for each case, since a link that leaves its entry pending would otherwise
        // hand it to the next case.
        TestShell shell;
        shell.start();
        if (c.pending_before) shell.login().replace_pending(PendingSignIn{"V", "/next"});
        shell.mark();
        auto url = web::parse_url(c.link);
        // The links that must be ignored have to parse too. This shows that complete_sign_in turns
        // them down, not the URL parser.
        ASSERT_TRUE(url.ok()) << c.link;
        complete_sign_in(shell.app(), {*url});
        EXPECT_EQ(shell.requests_since_mark(), c.requests) << c.link;
        EXPECT_EQ(shell.login().take_pending().has_value(), c.pending_after) << c.link;
    }
}

// The entry may be taken only once there is a window to evaluate in. Taking it first would lose
// the verifier, and a later link could no longer finish this sign-in.
TEST(SignInCompletion, WithoutAWindowThePendingSignInStays) {
    TestShell shell;
    shell.start();
    shell.login().replace_pending(PendingSignIn{"V", "/next"});
    ASSERT_TRUE(shell.platform.close_window("main"));
    complete_sign_in(shell.app(), {*web::parse_url("vanto://auth?code=" + kCode)});
    EXPECT_TRUE(shell.login().take_pending());
}

TEST(SignInCompletion, OneDeliveryWithSeveralLinksExchangesOnce) {
    TestShell shell;
    shell.start();
    shell.login().replace_pending(PendingSignIn{"V", "/next"});
    shell.mark();
    // Links are handled in order, each against what the one before left. The https link does
    // nothing, the one without a code only brings the window forward, the third exchanges and uses
    // up the entry, and the fourth finds none and brings the window forward again.
    complete_sign_in(shell.app(), {*web::parse_url("https://auth?code=" + kCode), *web::parse_url("vanto://auth"),
                                   *web::parse_url("vanto://auth?code=" + kCode),
                                   *web::parse_url("vanto://auth?code=" + kCode)});
    auto expected = front_requests();  // the link without a code
    for (const auto& request : eval_then_front(expected_exchange_script(kCode, "V", "\"/next\""))) expected.push_back(request);
    for (const auto& request : front_requests()) expected.push_back(request);
    EXPECT_EQ(shell.requests_since_mark(), expected);
}

TEST(SignInCompletion, FailingWindowRequestsStillUseUpTheSignIn) {
    TestShell shell;
    // Set before start, so that window requests made while starting up fail as well.
    shell.platform.failures.window_requests = true;
    shell.start();
    shell.login().replace_pending(PendingSignIn{"V", "/next"});
    shell.mark();
    complete_sign_in(shell.app(), {*web::parse_url("vanto://auth?code=" + kCode)});
    // Every request is still made, each failure ignored.
    EXPECT_EQ(shell.requests_since_mark(), eval_then_front(expected_exchange_script(kCode, "V", "\"/next\"")));
    // A failed eval does not put the entry back, so delivering the same link again would not
    // exchange.
    EXPECT_FALSE(shell.login().take_pending());
}

TEST(SignInCompletion, NextPathCannotLeaveItsLiteral) {
    // Each path is paired with the script literal it must become. A double quote, a backslash and
    // control characters are escaped, as /a"b turns into "/a\"b", because they could end or break
    // the literal. An apostrophe, "</script>" and UTF-8 bytes pass unchanged: the literal is
    // double-quoted and the script is evaluated, not embedded in HTML.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/app", "\"/app\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a\\b", "\"/a\\\\b\""},
        {"/a'b", "\"/a'b\""},
        {"/a\nb\x01", "\"/a\\nb\\u0001\""},
        {"/</script>", "\"/</script>\""},
        {"/\xC3\xA9", "\"/\xC3\xA9\""},
    };
    for (const auto& [next, literal] : cases) {
        EXPECT_EQ(exchange_script(kServiceOrigin, kCode, "V", next), expected_exchange_script(kCode, "V", literal)) << next;
    }
    const std::string script = exchange_script(kServiceOrigin, kCode, "V", "/app");
    // The origin check comes first, the request only in its "else".
    EXPECT_TRUE(script.starts_with("if (location.origin !== \"" + kServiceOrigin + "\") location.assign("));
    // The checks from here fix the layout at four lines. If a break were missing, find would give
    // npos, npos + 1 wraps to 0, and substr would read the start of the script, so the comparison
    // fails instead of throwing.
    const auto first_break = script.find('\n');
    EXPECT_EQ(script.substr(first_break + 1, 11), "else fetch(");
    const auto second_break = script.find('\n', first_break + 1);
    const auto third_break = script.find('\n', second_break + 1);
    EXPECT_EQ(script.substr(second_break + 1, 3), "  .");
    EXPECT_EQ(script.substr(third_break + 1, 3), "  .");
    EXPECT_EQ(script.find('\n', third_break + 1), std::string::npos);
    EXPECT_NE(script.find("JSON.stringify({\"code\":\"" + kCode + "\",\"verifier\":\"V\"})"), std::string::npos);
}

// A frame's document that took the top level (another origin's blob:, a data:
// or about:blank document) must never receive the code and the verifier.
TEST(SignInCompletion, ADocumentOfAnotherOriginGetsTheFailedPageAndNoCode) {
    // The last address has the service's own host but plain http, so the scheme counts as part of
    // the origin. The blob: address carries its origin inside itself, and the data: and
    // about:blank ones name no host at all.
    for (const std::string& shown : {std::string("blob:https://evil.example/2f6a1e4c"), std::string("about:blank"),
                                    std::string("data:text/html,x"), std::string("https://evil.example/app"),
                                    std::string("http://") + testing::service_host() + "/app"}) {
        TestShell shell;
        shell.start();
        shell.login().replace_pending(PendingSignIn{"V", "/next"});
        shell.main_window()->show_document(shown);
        shell.mark();
        complete_sign_in(shell.app(), {*web::parse_url("vanto://auth?code=" + kCode)});
        // The choice falls before anything is evaluated, from the document that the window shows.
        // The location.origin test inside exchange_script runs later, in the page, and so also
        // covers a document that changed in between.
        EXPECT_EQ(shell.requests_since_mark(), eval_then_front(kFailedScript)) << shown;
        // Used up, as a refused code uses it up: the page the user now sees says so.
        EXPECT_FALSE(shell.login().take_pending()) << shown;
    }
    // A service page at another path of the same origin still exchanges.
    TestShell shell;
    shell.start();
    shell.login().replace_pending(PendingSignIn{"V", "/next"});
    // Path, query and fragment differ from a plain service address here, and none of them takes
    // part in the origin comparison.
    shell.main_window()->show_document(kServiceOrigin + "/inbox?x=1#y");
    shell.mark();
    complete_sign_in(shell.app(), {*web::parse_url("vanto://auth?code=" + kCode)});
    EXPECT_EQ(shell.requests_since_mark(), eval_then_front(expected_exchange_script(kCode, "V", "\"/next\"")));
}

TEST(SignInCompletion, CodeCheckTable) {
    // Accepted are 20 to 128 characters from letters, digits, "-" and "_". The refused mixed
    // strings are 21 bytes long, so only their odd character can be the cause. The literal with
    // \xA9 is split in two because a hex escape would otherwise swallow the digits after it.
    const std::pair<std::string, bool> cases[] = {
        {std::string(20, 'x'), true},       {std::string(128, 'Z'), true},
        {std::string(19, 'x'), false},      {std::string(129, 'x'), false},
        {"abcdefghij-_0123456789", true},   {"abcdefghij 0123456789", false},
        {"abcdefghij.0123456789", false},   {"abcdefghij=0123456789", false},
        {"abcdefghij\"0123456789", false},  {"abcdefghij\\0123456789", false},
        {"abcdefghij\xC3\xA9" "012345678", false}, {"", false},
    };
    for (const auto& [code, accepted] : cases) EXPECT_EQ(is_acceptable_code(code), accepted) << code;
}

TEST(Login, OnlyTheNewestPendingSignInIsKept) {
    Login login;
    EXPECT_FALSE(login.take_pending());
    login.replace_pending({"first", "/a"});
    login.replace_pending({"second", "/b"});
    // replace_pending overwrites and does not queue: "first" is gone for good, and the take after
    // this one finds nothing instead of falling back to it.
    auto taken = login.take_pending();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->verifier, "second");
    EXPECT_EQ(taken->next, "/b");
    EXPECT_FALSE(login.take_pending());
}

}  // namespace
}  // namespace vanto::signin
