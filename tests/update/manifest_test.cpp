/*
 * Checks the reading of an update manifest and of the UTC times in it. One helper builds a valid
 * manifest and can swap or drop a single member, so each refusal comes from that one change. The
 * tests go from the valid text to bad members, then to text that is not one plain object, and last
 * to the time functions on their own.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vanto::update {
namespace {

// 64 hex digits for 32 bytes: 00 to ff in steps of 11, twice over, so byte 10 is aa and byte 31 is
// ff.
constexpr std::string_view kDigest = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Without arguments the manifest is valid. A named member gets `with` as raw JSON, so a string has
// to bring its own quotes; an empty `with` leaves the member out.
std::string manifest_text(std::string_view replace_member = {}, std::string_view with = {}) {
    std::vector<std::pair<std::string, std::string>> members = {
        {"version", "\"0.1.4\""},
        {"sequence", "7"},
        {"released", "\"2027-01-04T12:00:00Z\""},
        {"expires", "\"2027-02-04T12:00:00Z\""},
        {"url", "\"https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe\""},
        {"size", "2310144"},
        {"sha256", "\"" + std::string(kDigest) + "\""},
        {"minimum_version", "\"0.1.0\""},
        {"rollout", "100"},
    };
    std::string text = "{";
    for (const auto& [name, value] : members) {
        if (name == replace_member) {
            if (!with.empty()) text += "\"" + name + "\":" + std::string(with) + ",";
            continue;
        }
        text += "\"" + name + "\":" + value + ",";
    }
    // Each member ends in a comma, and the last comma becomes the closing brace.
    text.back() = '}';
    return text;
}

TEST(UpdateManifest, ReadsEveryMember) {
    const auto manifest = parse_update_manifest(manifest_text());
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    EXPECT_EQ(manifest->version_text, "0.1.4");
    EXPECT_EQ(manifest->version, (web::SemanticVersion{0, 1, 4, "", ""}));
    EXPECT_EQ(manifest->sequence, 7u);
    EXPECT_EQ(manifest->released, 1799064000);  // 2027-01-04T12:00:00Z
    // From 4 January to 4 February is 31 days of 86400 seconds.
    EXPECT_EQ(manifest->expires, 1799064000 + 31 * 86400);
    EXPECT_EQ(manifest->url, "https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe");
    EXPECT_EQ(manifest->size, 2310144u);
    EXPECT_EQ(manifest->sha256[0], 0x00);
    EXPECT_EQ(manifest->sha256[10], 0xaa);
    EXPECT_EQ(manifest->sha256[31], 0xff);
    EXPECT_EQ(manifest->minimum_version, (web::SemanticVersion{0, 1, 0, "", ""}));
    EXPECT_EQ(manifest->rollout, 100u);
    // Members of other names are for later manifests.
    std::string extended = manifest_text();
    // Position 1 is just after the opening brace, so the new member comes first and its comma
    // joins it to the rest.
    extended.insert(1, "\"notes\":{\"en\":\"faster\"},");
    EXPECT_TRUE(parse_update_manifest(extended).ok());
}

TEST(UpdateManifest, RefusesEachMemberMissingOrMalformed) {
    // An empty value means the member is missing. Several cases sit right at a limit:
    // 9007199254740992 is 2^53, a rollout of 101 is one over 100, and an expiry equal to the
    // release time is already too early. The upper-case digest has the right length and value, and
    // is refused for its letters alone.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"version", ""}, {"version", "\"v0.1.4\""}, {"version", "14"}, {"version", "\"0.1\""},
        {"sequence", ""}, {"sequence", "-1"}, {"sequence", "1.5"}, {"sequence", "9007199254740992"},
        {"sequence", "\"7\""},
        {"released", ""}, {"released", "\"2027-01-04 12:00:00Z\""}, {"released", "\"2027-01-04T12:00:00+01:00\""},
        {"released", "\"2027-01-04T12:00:00.5Z\""}, {"released", "1799064000"},
        {"expires", ""}, {"expires", "\"2027-02-30T12:00:00Z\""}, {"expires", "\"2027-02-04T24:00:00Z\""},
        {"expires", "\"2027-01-04T12:00:00Z\""},  // no later than released
        {"expires", "\"2026-12-31T23:59:59Z\""},
        {"url", ""}, {"url", "null"},
        {"size", ""}, {"size", "0"}, {"size", "-5"}, {"size", "2.5"},
        {"sha256", ""}, {"sha256", "\"00112233\""},
        {"sha256", "\"00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\""},
        {"sha256", "\"00112233445566778899aabbccddeeff00112233445566778899aabbccddeefg\""},
        {"minimum_version", ""}, {"minimum_version", "\"1\""},
        {"rollout", ""}, {"rollout", "101"}, {"rollout", "50.5"}, {"rollout", "-1"},
    };
    for (const auto& [member, value] : cases) {
        const std::string text = manifest_text(member, value);
        const auto manifest = parse_update_manifest(text);
        EXPECT_FALSE(manifest.ok()) << text;
        if (!manifest.ok()) {
            // Whichever member is at fault, the message has to begin with the same words.
            EXPECT_TRUE(manifest.error().message.starts_with("not an update manifest")) << text;
        }
    }
}

TEST(UpdateManifest, RefusesWhatIsNotOneObject) {
    std::string repeated = manifest_text();
    repeated.insert(1, "\"version\":\"9.9.9\",");  // which one counts is not for us to guess
    // Trailing spaces are valid JSON, as the last check here shows, so only the size limit can
    // refuse this text.
    std::string padded = manifest_text() + std::string(kMaxManifestBytes, ' ');
    for (const std::string& text : {std::string(), std::string("[]"), std::string("\"0.1.4\""), manifest_text() + "x",
                                    manifest_text().substr(1), repeated, padded}) {
        EXPECT_FALSE(parse_update_manifest(text).ok()) << text.substr(0, 80);
    }
    // Whitespace around the object is part of JSON.
    EXPECT_TRUE(parse_update_manifest("\n " + manifest_text() + "\n").ok());
}

TEST(UpdateManifest, UtcTimesRoundTrip) {
    // The ends of the range are the first second of 1970 and the last of 9999. The year 2000
    // divides by 400 and so has a 29 February.
    const std::pair<std::string_view, UnixSeconds> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T23:59:59Z", 951868799},
        {"2027-01-04T12:00:00Z", 1799064000},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(parse_utc_time(text), seconds) << text;
        EXPECT_EQ(utc_time_text(seconds), text);
    }
    // Just outside the form or the calendar: a second before 1970, 29 February in a common year,
    // month 13, second 60, a small "z", a one-digit month, a sign in place of a digit, and a space
    // at the end.
    for (const std::string_view text : {"1969-12-31T23:59:59Z", "2001-02-29T00:00:00Z", "2027-13-01T00:00:00Z",
                                        "2027-01-04T12:00:60Z", "2027-01-04T12:00:00z", "2027-1-04T12:00:00Z",
                                        "+027-01-04T12:00:00Z", "2027-01-04T12:00:00Z "}) {
        EXPECT_FALSE(parse_utc_time(text)) << text;
    }
}

}  // namespace
}  // namespace vanto::update
