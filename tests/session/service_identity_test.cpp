/*
 * Pins down which strings make a ServiceIdentity and how far that identity reaches. Creation takes
 * only an exact https origin. The identity then answers two questions of different strictness, one
 * about what may be shown at the top and one about what may be granted, and the table checks both
 * for the same URL so that the difference stays visible.
 */
#include "shell/session/service_identity.h"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

namespace vanto::shell {
namespace {

TEST(ServiceIdentity, OnlyAnHttpsOriginIsAService) {
    for (const std::string_view origin : {"https://vanto.app", "https://vanto.app:8443", "https://127.0.0.1"}) {
        const auto service = ServiceIdentity::of_origin(origin);
        // Has to be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(service) << origin;
        EXPECT_EQ(service->origin(), origin);
    }
    EXPECT_EQ(ServiceIdentity::of_origin("https://vanto.app:8443")->host(), "vanto.app");
    // Nothing is normalised: a trailing slash or a capital letter is enough for refusal.
    for (const std::string_view origin : {"http://vanto.app", "https://vanto.app/", "https://vanto.app/app",
                                          "https://Vanto.app", "vanto.app", "", "blob:https://vanto.app/x"}) {
        EXPECT_FALSE(ServiceIdentity::of_origin(origin)) << origin;
    }
}

// The top shows the service's host on any port; only the whole origin is granted anything.
TEST(ServiceIdentity, TheTopAsksForSchemeAndHostAGrantForTheWholeOrigin) {
    const auto service = *ServiceIdentity::of_origin("https://vanto.app");
    // An explicit :443 is the https default and user:pw is no part of an origin, so both rows pass
    // twice. Port 8443 may be shown but not granted, and a blob: URL of that port may not even be
    // shown.
    const std::tuple<std::string_view, bool, bool> cases[] = {
        // url, may be shown at the top, may be granted
        {"https://vanto.app/app", true, true},
        {"https://vanto.app:443/app", true, true},
        {"https://user:pw@vanto.app/app", true, true},
        {"https://vanto.app:8443/app", true, false},
        {"http://vanto.app/app", false, false},
        {"https://files.vanto.app/", false, false},
        {"https://vanto.app.evil.example/", false, false},
        {"blob:https://vanto.app/0f1e", true, true},
        {"blob:https://vanto.app:8443/0f1e", false, false},
        {"blob:https://ads.example/0f1e", false, false},
        {"data:text/html,x", false, false},
        {"about:blank", false, false},
        {"vanto-asset://localhost/", false, false},
        {"", false, false},
        {"not a url", false, false},
    };
    for (const auto& [url, top, grant] : cases) {
        EXPECT_EQ(service.may_show_at_top(url), top) << url;
        EXPECT_EQ(service.may_grant_url(url), grant) << url;
    }
    EXPECT_TRUE(service.may_grant("https://vanto.app"));
    // "null" is how an opaque origin is written, such as a sandboxed frame's, so it must never
    // match.
    for (const std::string_view origin : {"https://vanto.app:8443", "http://vanto.app", "null", ""}) {
        EXPECT_FALSE(service.may_grant(origin)) << origin;
    }
}

}  // namespace
}  // namespace vanto::shell
