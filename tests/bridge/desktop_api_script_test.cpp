#include "embedded/desktop_api_js.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vanto::bridge {
namespace {

std::string read_source_file() {
    std::ifstream file(VANTO_TEST_DATA_DIR "/../../src/bridge/desktop_api.js", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// True when [at, at + length) lies within one single-quoted literal: an odd
// number of quotes opens it on the same line, and its closing quote follows
// with no escape or line break in between.
bool inside_single_quotes(std::string_view text, std::size_t at, std::size_t length) {
    const auto line_start = text.rfind('\n', at);
    const auto before = text.substr(line_start == std::string_view::npos ? 0 : line_start + 1,
                                    at - (line_start == std::string_view::npos ? 0 : line_start + 1));
    if (count_of(before, "'") % 2 != 1) return false;
    const auto close = text.find('\'', at + length);
    if (close == std::string_view::npos) return false;
    const auto rest = text.substr(at + length, close - (at + length));
    return rest.find_first_of("\\\n\r") == std::string_view::npos;
}

TEST(DesktopApiScript, EmbeddedTextIsTheSourceFileByteForByte) {
    const std::string source = read_source_file();
    ASSERT_FALSE(source.empty()) << "could not read src/bridge/desktop_api.js";
    EXPECT_EQ(embedded::desktop_api_js_text(), source);
}

TEST(DesktopApiScript, EachPlaceholderOnceInsideASingleQuotedLiteral) {
    const std::string_view text = embedded::desktop_api_js_text();
    for (const std::string_view placeholder : {"__VANTO_PLATFORM__", "__VANTO_VERSION__"}) {
        EXPECT_EQ(count_of(text, placeholder), 1u) << placeholder;
        const auto at = text.find(placeholder);
        ASSERT_NE(at, std::string_view::npos) << placeholder;
        EXPECT_TRUE(inside_single_quotes(text, at, placeholder.size())) << placeholder;
    }
}

TEST(DesktopApiScript, OneLineCommentThenALineOpeningWithASeparator) {
    // The leading ";" keeps the text valid when joined after a script that
    // ends without a semicolon.
    const std::string_view text = embedded::desktop_api_js_text();
    const auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string_view::npos);
    EXPECT_TRUE(text.substr(0, first_end).starts_with("//"));
    EXPECT_EQ(text.substr(0, first_end).find("__"), std::string_view::npos) << "placeholder in the comment line";
    EXPECT_TRUE(text.substr(first_end + 1).starts_with(";(function"));
    EXPECT_TRUE(text.ends_with("})();\n"));
}

}  // namespace
}  // namespace vanto::bridge
