/*
 * Checks the semantic version parser and the ordering of parsed versions. Tables of valid texts
 * are compared with their expected parts, and invalid ones must give an error with a fixed phrase
 * in its message. Very long inputs must be refused too. The precedence test then parses a sorted
 * list and compares every pair, with separate checks for build metadata and numeric identifiers.
 */
#include "web/semver.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

namespace vanto::web {
namespace {

TEST(SemanticVersion, PackageVersion) {
    const auto version = parse_semantic_version("0.1.3");
    ASSERT_TRUE(version.ok()) << version.error().message;
    EXPECT_EQ(*version, (SemanticVersion{0, 1, 3, "", ""}));
}

TEST(SemanticVersion, ValidVersions) {
    // Only the first hyphen after the numbers separates, so "1.2.3----RC" keeps three hyphens in
    // its pre-release. Leading zeros are fine in build metadata ("001") and in identifiers with
    // letters ("0valid"). The last entry uses the largest 64-bit number.
    const struct {
        std::string_view text;
        SemanticVersion expected;
    } cases[] = {
        {"0.0.4", {0, 0, 4, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.1.2-prerelease+meta", {1, 1, 2, "prerelease", "meta"}},
        {"1.1.2+meta-valid", {1, 1, 2, "", "meta-valid"}},
        {"1.0.0-alpha.beta.1", {1, 0, 0, "alpha.beta.1", ""}},
        {"1.0.0-alpha0.valid", {1, 0, 0, "alpha0.valid", ""}},
        {"1.0.0-alpha.0valid", {1, 0, 0, "alpha.0valid", ""}},
        {"1.0.0-0A.is.legal", {1, 0, 0, "0A.is.legal", ""}},
        {"1.0.0-0", {1, 0, 0, "0", ""}},
        {"1.0.0-rc.1+build.1", {1, 0, 0, "rc.1", "build.1"}},
        {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", {1, 2, 3, "---RC-SNAPSHOT.12.9.1--.12", "788"}},
        {"1.0.0+0.build.1-rc.10000aaa-kk-0.1", {1, 0, 0, "", "0.build.1-rc.10000aaa-kk-0.1"}},
        {"1.0.0+001", {1, 0, 0, "", "001"}},
        {"18446744073709551615.0.18446744073709551615",
         {18446744073709551615ull, 0, 18446744073709551615ull, "", ""}},
    };
    for (const auto& c : cases) {
        const auto version = parse_semantic_version(c.text);
        // Stops the test here on a failure, because the next line reads the value.
        ASSERT_TRUE(version.ok()) << c.text << ": " << version.error().message;
        EXPECT_EQ(*version, c.expected) << c.text;
    }
}

TEST(SemanticVersion, InvalidVersions) {
    // The entry with a NUL gives its length, 6, since a view made from the bare literal would end
    // before the NUL and hold a valid version. 18446744073709551616 is one more than 64 bits can
    // hold and must not wrap to 0.
    const std::string_view cases[] = {
        "",
        "1",
        "1.2",
        "1.2.3.4",
        "v1.2.3",
        " 1.2.3",
        "1.2.3 ",
        "01.1.1",
        "1.01.1",
        "1.1.01",
        "1.2.3-0123",
        "1.2.3-0123.0123",
        "1.2.3-alpha..1",
        "1.2.3-alpha.",
        "1.2.3-",
        "1.2.3+",
        "1.1.2+.123",
        "1.0.0-alpha_beta",
        "9.8.7+meta+meta",
        "9.8.7-whatever+meta+meta",
        "-1.0.3-gamma+b7718",
        "+justmeta",
        "1.2-SNAPSHOT",
        "1.2.-3",
        "1..3",
        "1.2.3-caf\xc3\xa9",
        std::string_view("1.2.3\0", 6),
        "18446744073709551616.0.0",
        "0.0.99999999999999999999999",
    };
    for (const std::string_view text : cases) {
        const auto version = parse_semantic_version(text);
        EXPECT_FALSE(version.ok()) << text;
        // EXPECT_FALSE does not end the test, so the error is read only when there is one.
        if (!version.ok()) {
            EXPECT_NE(version.error().message.find("invalid semantic version"), std::string::npos);
        }
    }
}

TEST(SemanticVersion, HugeInputIsRefused) {
    // About a million letters, then two dots that leave empty identifiers, so the text is invalid
    // at its very end as well as long.
    const std::string long_text = "1.2.3-" + std::string(1 << 20, 'a') + "..";
    EXPECT_FALSE(parse_semantic_version(long_text).ok());
    // A million nines overflow any 64-bit number, which must be an error and not a wrapped value.
    const std::string long_number(1 << 20, '9');
    EXPECT_FALSE(parse_semantic_version(long_number + ".0.0").ok());
}

TEST(SemanticVersion, PrecedenceFollowsTheStandardsOrder) {
    // Section 11's own examples, each lower than the next, then build
    // metadata, which never counts.
    const std::vector<std::string_view> ascending = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",   "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",            "2.0.0",        "2.1.0",
        "2.1.1",       "2.1.10",        "10.0.0",           "18446744073709551615.0.0"};
    // All 14 by 14 pairs are compared, so each order is checked both ways round and each version
    // against itself.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const auto a = parse_semantic_version(ascending[i]);
            const auto b = parse_semantic_version(ascending[j]);
            ASSERT_TRUE(a.ok() && b.ok()) << ascending[i] << " " << ascending[j];
            // The list is strictly ascending, so comparing the two indexes gives the expected
            // result: "1.0.0-beta.2" at 4 against "1.0.0-beta.11" at 5 is less.
            EXPECT_EQ(precedence(*a, *b), i <=> j) << ascending[i] << " against " << ascending[j];
        }
    }
    const auto plain = parse_semantic_version("1.0.0-rc.1");
    const auto built = parse_semantic_version("1.0.0-rc.1+build.5");
    // Equal in precedence although the two differ in their build part, so this is not the same as
    // operator==.
    EXPECT_EQ(precedence(*plain, *built), std::strong_ordering::equal);
    // Numeric identifiers as numbers, not as text.
    const auto nine = parse_semantic_version("1.0.0-9");
    const auto ten = parse_semantic_version("1.0.0-10");
    // Compared as text, "10" would come before "9" and this would be greater.
    EXPECT_EQ(precedence(*nine, *ten), std::strong_ordering::less);
}

}  // namespace
}  // namespace vanto::web
