#include "signin/service_path.h"

#include <gtest/gtest.h>

#include <string>

#include "web/url.h"

namespace vanto::signin {
namespace {

struct PathCase {
    std::string path;
    bool kept;  // a path of the service
};

TEST(ServicePath, KeepsOnlyPathsOfTheOrigin) {
    const PathCase cases[] = {
        {"/", true},
        {"/app", true},
        {"/inbox/42?tab=files#m3", true},
        {"/a%2Fb", true},             // an encoded slash further in stays inside the origin
        {"/%C3%A9t%C3%A9", true},
        {"/%zz%", true},              // no escape: nothing to decode
        {"/x?to=//evil.example", true},
        {"/x#//evil.example", true},
        {"/https://evil.example/", true},
        {"/a\"b", true},
        // No path at all, or one a browser resolves against something else.
        {"", false},
        {"billing", false},
        {"https://evil.example/", false},
        {"javascript:alert(1)", false},
        {"%2F%2Fevil.example", false},
        // Another host: the open redirects the sign-in's next page is guarded against.
        {"//evil.example/", false},
        {"/\\evil.example", false},
        {"/%5Cevil.example", false},
        {"/%5cevil.example", false},
        {"/\t/evil.example", false},
        {"/%09/evil.example", false},
        {"/%0A/evil.example", false},
        {"/%0D/evil.example", false},
        {"/%09", false},
        {"/path/with%09tab", false},
        // The same, encoded once more: a server or a redirect that decodes again meets the plain form.
        {"/%2F%2Fevil.example", false},
        {"/%252F%252Fevil.example", false},
        {"/%25252Fevil.example", false},
        {"/%255Cevil.example", false},
        // A backslash anywhere is a slash to an http(s) parser: "..\\.." climbs like "../..".
        {"/a\\b", false},
        {"/..%5C..", false},
        {"/x?q=a\\b", false},
        // Control characters, as written or encoded.
        {"/\x01", false},
        {"/\x7f", false},
        {"/a%00b", false},
        {"/x?q=%0A", false},
        {"/x#%7F", false},
    };
    for (const PathCase& c : cases) EXPECT_EQ(is_service_path(c.path), c.kept) << c.path;
}

TEST(ServicePath, LengthIsBounded) {
    const std::string longest = "/" + std::string(kMaxServicePathLength - 1, 'a');
    EXPECT_TRUE(is_service_path(longest));
    EXPECT_FALSE(is_service_path(longest + "a"));
}

// Whatever the rule keeps resolves to the origin it is appended to, both ways
// the shell and a page use it: appended to the origin, and as a relative URL.
TEST(ServicePath, KeptPathsResolveToTheOrigin) {
    const std::string origin = "https://vanto.app";
    const auto base = web::parse_url(origin + "/app/page");
    ASSERT_TRUE(base.ok());
    for (const std::string path : {"/", "/inbox/42?tab=files#m3", "/a%2Fb", "/x?to=//evil.example", "/%zz%"}) {
        ASSERT_TRUE(is_service_path(path)) << path;
        const auto appended = web::parse_url(origin + path);
        ASSERT_TRUE(appended.ok()) << path;
        EXPECT_EQ(appended->origin(), origin) << path;
        const auto relative = web::parse_url(path, &*base);
        ASSERT_TRUE(relative.ok()) << path;
        EXPECT_EQ(relative->origin(), origin) << path;
    }
}

}  // namespace
}  // namespace vanto::signin
