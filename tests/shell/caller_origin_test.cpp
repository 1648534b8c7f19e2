#include "shell/commands/caller_origin.h"

#include <gtest/gtest.h>

namespace vanto::shell {
namespace {

// The engine's Origin header is all a call's caller is judged by: only the
// shell's own origin is local, only a well-formed http(s) origin names a page.
TEST(CallerOrigin, OnlyTheAssetOriginIsLocalAndOnlyAWebOriginNamesAPage) {
    struct Case {
        std::string_view origin;
        bool local;
        std::string url;
    };
    const Case cases[] = {
        {"vanto-asset://localhost", true, "vanto-asset://localhost/"},
        {"https://vanto.app", false, "https://vanto.app/"},
        {"http://127.0.0.1:48443", false, "http://127.0.0.1:48443/"},
        {"null", false, ""},
        {"", false, ""},
        {"vanto-asset://localhost/", false, ""},
        {"https://", false, ""},
        {"https://vanto.app/app", false, ""},
        {"https://user@vanto.app", false, ""},
        {"https://vanto.app?x", false, ""},
        {"https://vanto app", false, ""},
        {"https://vanto.app\\evil", false, ""},
        {"https://van\xC3\xB6to.app", false, ""},
        {"file://", false, ""},
        {"HTTPS://vanto.app", false, ""},
    };
    for (const Case& c : cases) {
        const CallerContext caller = caller_for_origin(c.origin, "main");
        EXPECT_EQ(caller.local, c.local) << c.origin;
        EXPECT_EQ(caller.url, c.url) << c.origin;
        EXPECT_EQ(caller.window_label, "main");
        EXPECT_EQ(caller.webview_label, "main");
    }
}

}  // namespace
}  // namespace vanto::shell
