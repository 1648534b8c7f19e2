#include "shell/rules/frame_refusals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::shell {
namespace {

using std::chrono::milliseconds;

// The page the window shows in every case, the service's.
constexpr const char* kPage = "https://app.example/inbox";

// A public suffix list of three entries: enough to tell a site from a host.
std::string registrable_domain(std::string_view host) {
    for (const std::string_view suffix : {".example", ".co.uk", ".github.io"}) {
        if (!host.ends_with(suffix) || host.size() == suffix.size()) continue;
        const std::string_view above = host.substr(0, host.size() - suffix.size());
        const std::size_t dot = above.rfind('.');
        return std::string(dot == std::string_view::npos ? host : host.substr(dot + 1));
    }
    return {};
}

FrameRefusals refusals_of_the_page() { return FrameRefusals(kPage, &registrable_domain); }

// What the window sees, in order: a load cancelled, or the end of the web process and the document refused after it.
struct Seen {
    long at;
    const char* cancelled;          // the load cancelled, or null for the end of the process
    const char* refused = nullptr;  // for an end: the document refused from then on, or null
};

Seen cancelled(long at, const char* url) { return {at, url}; }
Seen ended(long at, const char* refused = nullptr) { return {at, nullptr, refused}; }

constexpr const char* kFrame = "https://ads.example/slot?id=7";
constexpr const char* kOther = "https://widgets.example/w";
// The page's site on another port and another host: the page's own.
constexpr const char* kOtherPort = "https://app.example:8443/frame";
constexpr const char* kSubdomain = "https://cdn.app.example/frame";

TEST(FrameRefusals, TheLoadCancelledJustBeforeTheProcessEndedIsRefusedFromThenOn) {
    const std::vector<Seen> cases[] = {
        // The frame's redirect: its load cancelled, the process ended a millisecond later.
        {cancelled(0, kFrame), ended(1, "ads.example")},
        // A slow machine still within the span.
        {cancelled(0, kFrame), ended(1000, "ads.example")},
        // Past the span the end is not the load's doing.
        {cancelled(0, kFrame), ended(1001)},
        // An end with nothing cancelled before it refuses nothing.
        {ended(50)},
        // Only the last load cancelled is taken for the cause.
        {cancelled(0, kOther), cancelled(5, kFrame), ended(6, "ads.example")},
        // A cancelled load is the cause of one end at most: a second end right after refuses nothing more.
        {cancelled(0, kFrame), ended(1, "ads.example"), ended(2)},
        // A cancellation the clock puts after the end is no cause.
        {cancelled(500, kFrame), ended(400)},
        // A site already refused is not refused twice, whatever its document.
        {cancelled(0, kFrame), ended(1, "ads.example"), cancelled(100, "https://ads.example/r?n=2"), ended(101)},
        // Something that is no URL is nothing to refuse.
        {cancelled(0, ""), ended(1)},
        {cancelled(0, "not a url"), ended(1)},
        {cancelled(0, "data:text/html,x"), ended(1)},
        // The page's own site is never refused, and does not hide the frame cancelled before it.
        {cancelled(0, "https://app.example/settings"), ended(1)},
        {cancelled(0, kFrame), cancelled(1, "https://app.example/api/poll"), ended(2, "ads.example")},
        {cancelled(0, kOtherPort), ended(1)},
        {cancelled(0, kSubdomain), ended(1)},
        // A site is the registrable domain, not the host; an address or a name under no suffix is its own.
        {cancelled(0, "https://a.b.news.co.uk/x"), ended(1, "news.co.uk")},
        {cancelled(0, "https://me.github.io/x"), ended(1, "me.github.io")},
        {cancelled(0, "https://127.0.0.1:8443/r?n=1"), ended(1, "127.0.0.1")},
        {cancelled(0, "http://[::1]/x"), ended(1, "[::1]")},
        {cancelled(0, "https://intranet/x"), ended(1, "intranet")},
    };
    for (const auto& series : cases) {
        FrameRefusals refusals = refusals_of_the_page();
        for (const Seen& seen : series) {
            if (seen.cancelled != nullptr) {
                refusals.note_cancelled_load(seen.cancelled, kPage, milliseconds(seen.at));
                continue;
            }
            const std::optional<std::string> refused = refusals.web_process_ended(milliseconds(seen.at));
            if (seen.refused == nullptr) {
                EXPECT_EQ(refused, std::nullopt) << "at " << seen.at;
            } else {
                EXPECT_EQ(refused, std::optional<std::string>(seen.refused)) << "at " << seen.at;
            }
        }
    }
}

TEST(FrameRefusals, RefusesEveryDocumentOfTheSitesItTookForACause) {
    FrameRefusals refusals = refusals_of_the_page();
    EXPECT_FALSE(refusals.refuses(kFrame));
    refusals.note_cancelled_load(kFrame, kPage, milliseconds(0));
    EXPECT_FALSE(refusals.refuses(kFrame)) << "a cancelled load alone is refused nothing";
    refusals.note_cancelled_load("https://widgets.example/r?n=1", kPage, milliseconds(10));
    ASSERT_TRUE(refusals.web_process_ended(milliseconds(11)));
    // A fresh URL each time, another host of the site, another scheme or port: the same site.
    for (const char* url : {"https://widgets.example/r?n=2", kOther, "https://cdn.widgets.example/",
                            "http://widgets.example:8080/frame", "https://a.b.widgets.example/x"}) {
        EXPECT_TRUE(refusals.refuses(url)) << url;
    }
    for (const char* url : {kFrame, "https://example/", "https://otherwidgets.example/", kPage, kSubdomain,
                            "about:blank", "not a url"}) {
        EXPECT_FALSE(refusals.refuses(url)) << url;
    }
}

TEST(FrameRefusals, NeverRefusesTheServicesSiteWhateverThePageShown) {
    FrameRefusals refusals = refusals_of_the_page();
    // The window shows another site's page at the top; a load of the service's site is still never the cause.
    refusals.note_cancelled_load("https://cdn.app.example/x", "https://elsewhere.example/", milliseconds(0));
    EXPECT_EQ(refusals.web_process_ended(milliseconds(1)), std::nullopt);
    EXPECT_FALSE(refusals.refuses(kPage));
    // Without a lookup each host is a site of its own.
    FrameRefusals hosts(kPage, nullptr);
    hosts.note_cancelled_load("https://cdn.ads.example/x", kPage, milliseconds(0));
    EXPECT_EQ(hosts.web_process_ended(milliseconds(1)), std::optional<std::string>("cdn.ads.example"));
    EXPECT_FALSE(hosts.refuses("https://ads.example/x"));
}

// At most 32 sites are refused, stated here rather than taken from the code: a
// change of the bound is a change of what the window promises.
TEST(FrameRefusals, KeepsTheMost32RecentRefusalsWhenFull) {
    constexpr std::size_t kMost = 32;
    FrameRefusals refusals = refusals_of_the_page();
    const auto site = [](std::size_t i) { return "ads" + std::to_string(i) + ".example"; };
    for (std::size_t i = 0; i <= kMost; ++i) {
        refusals.note_cancelled_load("https://" + site(i) + "/slot", kPage, milliseconds(i * 10'000));
        ASSERT_EQ(refusals.web_process_ended(milliseconds(i * 10'000 + 1)), site(i));
    }
    EXPECT_FALSE(refusals.refuses("https://" + site(0) + "/slot")) << "the oldest is let in again";
    for (std::size_t i = 1; i <= kMost; ++i) EXPECT_TRUE(refusals.refuses("https://" + site(i) + "/")) << i;
}

}  // namespace
}  // namespace vanto::shell
