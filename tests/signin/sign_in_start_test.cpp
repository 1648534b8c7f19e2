/*
 * Checks how a sign-in asked for inside the shell becomes a page opened in the browser. The choice
 * of the next path, the proof key and the start URL are tried as plain functions on fixed input.
 * One test runs the whole way: a navigation goes into a TestShell, and the opened URL, the pending
 * sign-in and the platform's random bytes are compared with one another.
 */
#include "signin/sign_in_start.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "shell/test_shell.h"
#include "web/base64url.h"
#include "web/sha256.h"

namespace vanto::signin {
namespace {

using testing::kServiceOrigin;
using testing::TestShell;

struct NextCase {
    // No value stands for a missing query and an empty string for an empty one; both must lead to
    // "/app".
    std::optional<std::string> query;
    std::string next;
};

// The query is split before it is decoded, so "next%3D/x" is a name without a value, while
// "%6Eext" does match. The value is decoded once and then judged: "%2Fbilling" passes as
// "/billing". The first "next" decides even when it is refused, so a good second one is not tried.
// A lone byte FF is not UTF-8 and becomes U+FFFD.
TEST(SignInStart, ChoosesTheNextPath) {
    const NextCase cases[] = {
        {std::nullopt, "/app"},
        {"", "/app"},
        {"other=/x", "/app"},
        {"next=/billing", "/billing"},
        {"next=%2Fbilling", "/billing"},
        {"next=/", "/"},
        {"next=", "/app"},
        {"next", "/app"},
        {"next=billing", "/app"},
        {"next=https://evil.example/", "/app"},
        {"next=//evil.example/", "/app"},
        {"next=%2F%2Fevil.example", "/app"},
        {"next=/a+b", "/a b"},
        {"next=/a%2Bb", "/a+b"},
        {"next=/x?y=1%26z", "/x?y=1&z"},
        {"next=/%C3%A9t%C3%A9", "/\xC3\xA9t\xC3\xA9"},
        {"next=/%FF", "/\xEF\xBF\xBD"},
        {"next=//evil.example&next=/good", "/app"},
        {"next=/first&next=/second", "/first"},
        {"a=1&&next=/x&", "/x"},
        {"%6Eext=/encoded-name", "/encoded-name"},
        {"NEXT=/upper", "/app"},
        {"next%3D/x", "/app"},
        // A browser reads these as another host: an open redirect right after sign-in.
        {"next=/\\evil.example", "/app"},
        {"next=/%5Cevil.example", "/app"},
        {"next=/%09/evil.example", "/app"},
        {"next=/%0A/evil.example", "/app"},
        {"next=/%0D/evil.example", "/app"},
        {"next=/%09", "/app"},
        {"next=/path/with%09tab", "/app"},
        // Decoded once already: what is still encoded decodes to another host, or to a backslash.
        {"next=/%252F%252Fevil.example", "/app"},
        {"next=/%255Cevil.example", "/app"},
        // A backslash anywhere is a slash to an http(s) parser, so it is refused as well.
        {"next=/a\\b", "/app"},
        {"next=/%01", "/app"},
        {"next=/a\"b", "/a\"b"},
    };
    for (const NextCase& c : cases) {
        // The view points into the case's own string, which outlives the call.
        const auto query = c.query ? std::optional<std::string_view>(*c.query) : std::nullopt;
        EXPECT_EQ(choose_next_path(query), c.next) << (c.query ? *c.query : "(no query)");
    }
}

TEST(SignInStart, ProofKeyIsTheS256TransformOfRfc7636) {
    // RFC 7636, appendix B.
    const std::array<std::uint8_t, 32> random{116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                              125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                              191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    const ProofKey key = make_proof_key(random);
    // 32 bytes are 256 bits, which at 6 bits a character take 43 characters without padding. The
    // challenge hashes those characters, not the 32 bytes.
    EXPECT_EQ(key.verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(key.challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// Padding with "=" fails here but empty text passes, so the caller checks the length as well.
bool is_base64url(std::string_view text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string_view::npos;
}

TEST(SignInStart, HandsOffToTheBrowserAndKeepsTheVerifier) {
    TestShell shell;
    shell.start();
    // Marked after the start, so that requests made while starting do not count in the last check.
    shell.mark();
    const std::string prefix = kServiceOrigin + "/auth/desktop/start?challenge=";
    std::set<std::string> verifiers;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(shell.platform.navigate("main", kServiceOrigin + "/auth/google/start?next=%2Fteam%2F" +
                                                      std::to_string(round)),
                  shell::NavigationDecision::deny);
        const auto opened = shell.platform.opened_urls();
        // The list grows over the rounds: one more entry each time means one browser page per
        // navigation.
        ASSERT_EQ(opened.size(), static_cast<std::size_t>(round + 1));
        const std::string& url = opened.back().url;
        EXPECT_FALSE(opened.back().with);
        // The challenge is cut out by the prefix's length, so a URL without the prefix has to stop
        // the test here.
        ASSERT_TRUE(url.starts_with(prefix)) << url;
        const std::string challenge = url.substr(prefix.size());

        auto pending = shell.login().take_pending();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->next, "/team/" + std::to_string(round));
        EXPECT_EQ(pending->verifier.size(), 43u);
        EXPECT_EQ(challenge.size(), 43u);
        EXPECT_TRUE(is_base64url(pending->verifier));
        EXPECT_TRUE(is_base64url(challenge));
        // The verifier is the base64url form of the random bytes the platform gave,
        // and the challenge is derived from the verifier's text.
        const auto random = shell.platform.random_fills().back();
        ASSERT_EQ(random.size(), 32u);
        EXPECT_EQ(pending->verifier, web::base64url_encode(std::span<const unsigned char>(random)));
        const auto digest = web::sha256(std::string_view(pending->verifier));
        EXPECT_EQ(challenge, web::base64url_encode(std::span<const unsigned char>(digest)));
        verifiers.insert(pending->verifier);
    }
    // A set drops repeats, so a verifier used twice would leave fewer than three.
    EXPECT_EQ(verifiers.size(), 3u);
    // The window stays where it was: nothing asked of it.
    EXPECT_TRUE(shell.requests_since_mark().empty());
}

TEST(SignInStart, StartUrlIsTheOriginPathAndChallengeOnly) {
    // Exact equality keeps the next path and the verifier out of the URL; they stay in the pending
    // sign-in.
    EXPECT_EQ(sign_in_start_url("https://vanto.app", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
              "https://vanto.app/auth/desktop/start?challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace vanto::signin
