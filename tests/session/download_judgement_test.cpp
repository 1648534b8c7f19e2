/*
 * Checks two predicates against one fixed service: may_download, which weighs a download's URL,
 * initiator and user activation, and is_service_download, which looks at the URL alone. The first
 * test holds the file on a foreign host while initiator and click vary, then drops both for the
 * service's own file. The second runs URLs through the narrower predicate, which may_download's
 * last two checks also depend on in effect.
 */
#include "shell/session/download_judgement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vanto::shell {
namespace {

// Dereferenced with no check while the program starts, so the literal must stay a string of_origin
// accepts.
const ServiceIdentity kService = *ServiceIdentity::of_origin("https://vanto.app");

TEST(DownloadJudgement, AFrameOfAnotherOriginNeedsTheUsersClick) {
    struct Case {
        std::optional<std::string> initiator;
        bool activation;
        bool allowed;
    };
    const Case cases[] = {
        {std::string(kService.origin()), false, true},
        {std::string(kService.origin()), true, true},
        {"https://ads.example", false, false},
        {"https://ads.example", true, true},
        {"https://vanto.app:8443", false, false},
        {"http://vanto.app", false, false},
        {std::nullopt, false, false},
        {std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        // The file's host is foreign, so its URL cannot vouch for it and each row turns on
        // initiator and click. An unknown initiator counts as foreign: refused without a click,
        // allowed with one.
        EXPECT_EQ(may_download(DownloadStart{"https://files.example/a.pdf", c.initiator, c.activation}, kService), c.allowed)
            << c.initiator.value_or("(unknown)") << " " << c.activation;
    }
    // The service's own file needs neither: it is known by its URL.
    EXPECT_TRUE(may_download(DownloadStart{"https://vanto.app/files/a.pdf", std::nullopt, false}, kService));
    EXPECT_FALSE(may_download(DownloadStart{"https://vanto.app:8443/files/a.pdf", std::nullopt, false}, kService));
}

TEST(DownloadJudgement, TheServicesOwnFileIsKnownByItsUrlAlone) {
    const std::pair<std::string_view, bool> cases[] = {
        {"https://vanto.app/files/a.pdf", true},
        {"https://vanto.app", true},
        {"blob:https://vanto.app/0f1e", true},
        {"https://vanto.app:8443/files/a.pdf", false},
        {"http://vanto.app/files/a.pdf", false},
        {"https://files.vanto.app/a.pdf", false},
        {"blob:https://ads.example/0f1e", false},
        {"blob:null/0f1e", false},
        // A data: URL says nothing of who made it.
        {"data:text/plain,x", false},
        {"vanto-asset://localhost/", false},
        {"not a url", false},
    };
    for (const auto& [url, own] : cases) EXPECT_EQ(is_service_download(url, kService), own) << url;
}

}  // namespace
}  // namespace vanto::shell
