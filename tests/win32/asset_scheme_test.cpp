// The shell on the stand-in engine (web_view_shell.h): the shell's asset origin.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

TEST_F(WebViewShell, TheAssetOriginAnswersEveryPathWithTheFallbackPage) {
    build();
    auto page = config::lookup_asset(settings_.assets, "/index.html");
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page->size(), 207u);
    struct Case {
        std::wstring uri;
        std::optional<std::wstring> origin;
        bool readable_by_origin;
    };
    const Case cases[] = {
        {L"vanto-asset://localhost/", std::nullopt, false},
        {L"vanto-asset://localhost/index.html", std::nullopt, false},
        {L"vanto-asset://localhost/app", wide(service_), true},
        {L"vanto-asset://localhost/a/b/c?q=1", L"https://elsewhere.example", false},
    };
    for (const Case& c : cases) {
        const Response response = engine_.request(c.uri, L"GET", c.origin);
        ASSERT_TRUE(response.answered) << test::narrow(c.uri);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, *page);
        EXPECT_NE(response.headers.find(L"Content-Type: text/html"), std::wstring::npos);
        EXPECT_EQ(response.headers.find(L"Content-Security-Policy"), std::wstring::npos);
        // The header must name the service exactly when the row says so: found for /app, and
        // absent for no origin or elsewhere.example.
        EXPECT_EQ(response.headers.find(L"Access-Control-Allow-Origin: " + wide(service_)) != std::wstring::npos,
                  c.readable_by_origin)
            << test::narrow(c.uri);
    }
}

}  // namespace
}  // namespace vanto::shell::win32
