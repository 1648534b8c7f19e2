#include "shell/rules/frame_refusals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vanto::shell {
namespace {

using std::chrono::milliseconds;

// The page the window shows in every case.
constexpr const char* kPage = "https://app.example/inbox";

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
// The page's host on another port: another origin.
constexpr const char* kOtherPort = "https://app.example:8443/frame";

TEST(FrameRefusals, TheLoadCancelledJustBeforeTheProcessEndedIsRefusedFromThenOn) {
    const std::vector<Seen> cases[] = {
        // The frame's redirect: its load cancelled, the process ended a millisecond later.
        {cancelled(0, kFrame), ended(1, kFrame)},
        // A slow machine still within the span.
        {cancelled(0, kFrame), ended(1000, kFrame)},
        // Past the span the end is not the load's doing.
        {cancelled(0, kFrame), ended(1001)},
        // An end with nothing cancelled before it refuses nothing.
        {ended(50)},
        // Only the last load cancelled is taken for the cause.
        {cancelled(0, kOther), cancelled(5, kFrame), ended(6, kFrame)},
        // A cancelled load is the cause of one end at most: a second end right after refuses nothing more.
        {cancelled(0, kFrame), ended(1, kFrame), ended(2)},
        // A cancellation the clock puts after the end is no cause.
        {cancelled(500, kFrame), ended(400)},
        // A document already refused is not refused twice.
        {cancelled(0, kFrame), ended(1, kFrame), cancelled(100, kFrame), ended(101)},
        // Something that is no URL is nothing to refuse.
        {cancelled(0, ""), ended(1)},
        {cancelled(0, "not a url"), ended(1)},
        // The page's own origin is never refused, and does not hide the frame cancelled before it.
        {cancelled(0, "https://app.example/settings"), ended(1)},
        {cancelled(0, kFrame), cancelled(1, "https://app.example/api/poll"), ended(2, kFrame)},
        // The same host on another port is another origin.
        {cancelled(0, kOtherPort), ended(1, kOtherPort)},
    };
    for (const auto& series : cases) {
        FrameRefusals refusals;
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

TEST(FrameRefusals, RefusesExactlyTheDocumentsItTookForACause) {
    FrameRefusals refusals;
    EXPECT_FALSE(refusals.refuses(kFrame));
    refusals.note_cancelled_load(kFrame, kPage, milliseconds(0));
    EXPECT_FALSE(refusals.refuses(kFrame)) << "a cancelled load alone is refused nothing";
    refusals.note_cancelled_load(kOther, kPage, milliseconds(10));
    ASSERT_TRUE(refusals.web_process_ended(milliseconds(11)));
    EXPECT_TRUE(refusals.refuses(kOther));
    EXPECT_FALSE(refusals.refuses(kFrame));
    // The same place with another query, or a prefix of it, is another document.
    EXPECT_FALSE(refusals.refuses("https://widgets.example/w?x=1"));
    EXPECT_FALSE(refusals.refuses("https://widgets.example/"));
}

// At most 32 URLs are refused, stated here rather than taken from the code: a
// change of the bound is a change of what the window promises.
TEST(FrameRefusals, KeepsTheMostRecent32RefusalsWhenFull) {
    constexpr std::size_t kMost = 32;
    FrameRefusals refusals;
    const auto url = [](std::size_t i) { return "https://ads.example/" + std::to_string(i); };
    for (std::size_t i = 0; i <= kMost; ++i) {
        refusals.note_cancelled_load(url(i), kPage, milliseconds(i * 10'000));
        ASSERT_EQ(refusals.web_process_ended(milliseconds(i * 10'000 + 1)), url(i));
    }
    EXPECT_FALSE(refusals.refuses(url(0))) << "the oldest is let in again";
    for (std::size_t i = 1; i <= kMost; ++i) EXPECT_TRUE(refusals.refuses(url(i))) << i;
}

}  // namespace
}  // namespace vanto::shell
