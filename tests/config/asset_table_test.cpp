/*
 * Checks the table of compressed pages and the lookup that turns a request path into page text.
 * The built table has one entry, and its decompressed text must equal the fallback page on disk
 * byte for byte, whichever of the listed paths is asked for. Small hand-made tables then show the
 * order in which keys are tried and how a lookup fails.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vanto::config {
namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, which the size check in the caller catches.
std::string fallback_page_on_disk() {
    std::ifstream in(std::string(VANTO_TEST_DATA_DIR) + "/../../fallback/index.html", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetTable, EveryPathServesTheFallbackPage) {
    const AssetTable table = build_asset_table();
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].key, "/index.html");
    const std::string page = fallback_page_on_disk();
    // Ties the test to the exact page: an edit that changes the length of fallback/index.html must
    // change this number too.
    ASSERT_EQ(page.size(), 207u);
    for (const std::string_view path : {"/", "/index.html", "/app", "", "index.html", "/index", "/a/b/c.js",
                                        "//index.html", "/./index.html", "/../secret", "/%2e%2e/x"}) {
        auto served = lookup_asset(table, path);
        ASSERT_TRUE(served.ok()) << path << ": " << served.error().message;
        EXPECT_EQ(*served, page) << path;
    }
    // Compressed with Brotli by the build: smaller than what it serves.
    EXPECT_LT(table.entries[0].compressed.size(), page.size());
}

TEST(AssetTable, PageIsTheLoadingScreen) {
    auto served = lookup_asset(build_asset_table(), "/");
    ASSERT_TRUE(served.ok());
    EXPECT_NE(served->find("<title>VANTO</title>"), std::string::npos);
    // The three escaped bytes are the UTF-8 form of the ellipsis character.
    EXPECT_NE(served->find(">Loading VANTO\xE2\x80\xA6</body>"), std::string::npos);
    EXPECT_EQ(served->find("<script"), std::string::npos);
}

// Empty and "." segments are dropped and one leading slash is kept, so "/./a/./b" gives "/a/b". A
// ".." segment stays as text and does not climb: "/a/../b" is unchanged.
TEST(AssetTable, KeysAreNormalisedPaths) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "/"},          {"/", "/"},          {"///", "/"},           {"index.html", "/index.html"},
        {"//a//b/", "/a/b"}, {"/./a/./b", "/a/b"}, {"/a/../b", "/a/../b"}, {"/app.html", "/app.html"},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(normalise_asset_key(path), key) << path;
}

TEST(AssetTable, LookupOrderAndFailures) {
    // Does not decompress, so a failed lookup shows that this entry was the one chosen.
    static const unsigned char kNotBrotli[] = {0x1b, 0xff, 0xff, 0xff, 0x00};
    const AssetTable broken{{AssetEntry{"/index.html", kNotBrotli}}};
    EXPECT_FALSE(lookup_asset(broken, "/").ok());

    const AssetTable empty;
    // With no fallback entry to serve, the error names the path that was asked for, not the last
    // key tried.
    auto missing = lookup_asset(empty, "/app");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "asset /app not found");

    // The request path itself wins over the fallback; "P.html" wins over "P/index.html".
    const AssetTable table = build_asset_table();
    // Only "/app.html" holds a good page. "/app" succeeds because that key is tried before
    // "/app/index.html" and "/index.html"; "/other" matches nothing of its own, falls back to
    // "/index.html" and fails on its bytes.
    const AssetTable several{{AssetEntry{"/index.html", kNotBrotli},
                              AssetEntry{"/app.html", table.entries[0].compressed},
                              AssetEntry{"/app/index.html", kNotBrotli}}};
    EXPECT_TRUE(lookup_asset(several, "/app").ok());
    EXPECT_FALSE(lookup_asset(several, "/other").ok());
}

}  // namespace
}  // namespace vanto::config
