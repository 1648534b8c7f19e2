/*
 * Checks how a query string becomes an ordered list of decoded name and value pairs, and how
 * first_form_value picks from that list. Input never makes the parser fail: malformed escapes stay
 * as written and invalid UTF-8 turns into replacement characters.
 */
#include "web/form_urlencoded.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vanto::web {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Moves the strings into standard pairs, which compare and print without any help from FormPair.
// The parser's temporary result lives until the loop ends, so moving out of it is allowed.
Pairs parse(std::string_view input) {
    Pairs out;
    for (FormPair& pair : parse_form_urlencoded(input)) out.emplace_back(std::move(pair.name), std::move(pair.value));
    return out;
}

TEST(FormUrlencoded, SplitsAndDecodes) {
    // Splitting comes before decoding: first at "&", with empty pieces dropped, then at the first
    // "=" of a piece. So "a=b=c" has the value "b=c", and %26 and %3D yield plain characters that
    // separate nothing.
    const struct {
        std::string_view input;
        Pairs expected;
    } cases[] = {
        {"", {}},
        {"&&&", {}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"flag", {{"flag", ""}}},
        {"=value", {{"", "value"}}},
        {"=", {{"", ""}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"next=%2Fapp%2Fsettings", {{"next", "/app/settings"}}},
        {"%6E%65%78%74=/x", {{"next", "/x"}}},
        {"q=a+b%20c", {{"q", "a b c"}}},
        {"q=%2B", {{"q", "+"}}},
        {"a+b=c", {{"a b", "c"}}},
        {"q=%", {{"q", "%"}}},
        {"q=%4", {{"q", "%4"}}},
        {"q=%zz%4g", {{"q", "%zz%4g"}}},
        {"q=%c3%A9", {{"q", "\xc3\xa9"}}},
        {"q=%00", {{"q", std::string(1, '\0')}}},
        {"q=%26&r=%3D", {{"q", "&"}, {"r", "="}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.input), c.expected) << c.input;
}

TEST(FormUrlencoded, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    // One replacement stands for the longest start of a valid sequence, or else for a single byte.
    // E2 82 could still have become a character and gives one; ED cannot be followed by A0, so ED
    // A0 80 gives three.
    const struct {
        std::string_view input;
        std::string expected_value;
    } cases[] = {
        {"q=%FF", fffd},
        {"q=\xff", fffd},
        {"q=%C3", fffd},
        {"q=%C3x", fffd + "x"},
        {"q=%C3%A9%A9", "\xc3\xa9" + fffd},
        {"q=%C0%80", fffd + fffd},                 // overlong form
        {"q=%ED%A0%80", fffd + fffd + fffd},       // a surrogate
        {"q=%F4%90%80%80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"q=%E2%82", fffd},                        // a cut sequence is one subpart
        {"q=%F0%9F%98%80", "\xf0\x9f\x98\x80"},
        {"q=%EF%BB%BFx", "\xef\xbb\xbfx"},         // a BOM is kept
    };
    for (const auto& c : cases) {
        const auto pairs = parse(c.input);
        ASSERT_EQ(pairs.size(), 1u) << c.input;
        EXPECT_EQ(pairs[0].second, c.expected_value) << c.input;
    }
}

TEST(FormUrlencoded, FirstValueNeverLooksPastTheFirstMatch) {
    const auto pairs = parse_form_urlencoded("nextx=1&next=//evil.example&next=/good");
    // The first match wins even when its value is unwelcome. Moving on to "/good" would let a
    // caller judge a different value than another reader of the same query sees.
    EXPECT_EQ(first_form_value(pairs, "next"), "//evil.example");
    EXPECT_EQ(first_form_value(pairs, "nextx"), "1");
    EXPECT_EQ(first_form_value(pairs, "nex"), std::nullopt);
    EXPECT_EQ(first_form_value(pairs, "NEXT"), std::nullopt);

    const auto empty_value = parse_form_urlencoded("code&code=abc");
    // A name without "=" counts as present with an empty value, so the result is "" and neither
    // nullopt nor "abc".
    EXPECT_EQ(first_form_value(empty_value, "code"), "");
}

TEST(FormUrlencoded, HugeAndHostileInput) {
    // A mebibyte of separators must add no pairs, and a mebibyte of "%" signs has no hex digits
    // after any of them, so the value keeps its full length.
    std::string input(1 << 20, '&');
    input += "a=" + std::string(1 << 20, '%');
    const auto pairs = parse_form_urlencoded(input);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].value.size(), std::size_t{1} << 20);

    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    for (const FormPair& pair : parse_form_urlencoded(all_bytes + all_bytes)) {
        // No "%2B" occurs in this input, so a "+" found in a name could only be one that was not
        // turned into a space.
        EXPECT_EQ(pair.name.find('+'), std::string::npos);
    }
}

}  // namespace
}  // namespace vanto::web
