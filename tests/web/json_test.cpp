/*
 * Compares the exact bytes written by the JSON string and object writers with expected text, then
 * checks many of the results with nlohmann's parser. The fixed cases pin which characters are
 * escaped and in what form, since a parser would accept several spellings of the same string.
 * Generated text covers combinations the tables leave out: it must parse back to the same bytes.
 */
#include "web/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <random>
#include <string>

namespace vanto::web {
namespace {

TEST(JsonStringLiteral, EscapesExactlyWhatJsonRequires) {
    const struct {
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        {"", R"("")"},
        {"/app/x?y=1#z", R"("/app/x?y=1#z")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string_view("\0\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
        {"\x7f", "\"\x7f\""},
        {"</script>", R"("</script>")"},
        {"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80\""},
        {"'single'", R"("'single'")"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string_literal(c.input), c.expected) << c.input;
}

TEST(JsonStringLiteral, InvalidUtf8CannotCloseTheLiteral) {
    // FF and C0 are invalid bytes and E2 80 is an unfinished sequence; none may swallow the byte
    // after it. The seven input bytes become eleven: two added backslashes and the two outer
    // quotes.
    const std::string_view hostile("\xff\"\xc0\\\x80\xe2\x80", 7);
    const std::string literal = json_string_literal(hostile);
    EXPECT_EQ(literal, "\"\xff\\\"\xc0\\\\\x80\xe2\x80\"");
}

TEST(JsonStringLiteral, AppendsAfterExistingText) {
    std::string out = "location.assign(";
    append_json_string_literal(out, "/a\"b");
    out += ")";
    EXPECT_EQ(out, R"(location.assign("/a\"b"))");
}

// Random text drawn from the characters that matter to an escaper: every
// control character, the two that need a backslash, line and paragraph
// separators, and ASCII and multi-byte UTF-8 alike.
std::string random_text(std::mt19937& random) {
    static constexpr std::array<std::string_view, 10> kSpecials = {
        "\"", "\\", "/", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x92\xa9", "\x7f", "u",
    };
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> length(0, 40);
    std::string text;
    for (int n = length(random); n > 0; --n) {
        // Kinds 2 and 3 both reach the default, so about half the picks are specials.
        switch (kind(random)) {
            case 0: text += static_cast<char>(std::uniform_int_distribution<int>(0x00, 0x1F)(random)); break;
            case 1: text += static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(random)); break;
            default: text += kSpecials[std::uniform_int_distribution<std::size_t>(0, kSpecials.size() - 1)(random)];
        }
    }
    return text;
}

TEST(JsonStringLiteral, RandomTextParsesBackToItself) {
    std::string every_control;
    for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
    std::mt19937 random(20260613);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = round == 0 ? every_control : random_text(random);
        const std::string literal = json_string_literal(text);
        // With exceptions off, a parse error gives a discarded value, which fails the is_string
        // check below instead of throwing.
        const auto parsed = nlohmann::json::parse(literal, nullptr, /*allow_exceptions=*/false);
        ASSERT_TRUE(parsed.is_string()) << literal;
        ASSERT_EQ(parsed.get<std::string>(), text) << literal;
        // Nothing but the escaped forms may carry a control character.
        for (const char ch : literal) ASSERT_GE(static_cast<unsigned char>(ch), 0x20) << literal;
    }
}

TEST(JsonObjectOfStrings, CompactInTheGivenOrder) {
    const JsonStringMember members[] = {{"code", "abc_DEF-123"}, {"verifier", "v\"1"}};
    EXPECT_EQ(json_object_of_strings(members), R"({"code":"abc_DEF-123","verifier":"v\"1"})");
    EXPECT_EQ(json_object_of_strings({}), "{}");

    // ordered_json keeps keys in the order written, while plain nlohmann::json would sort them and
    // hide a wrong order.
    const auto parsed = nlohmann::ordered_json::parse(json_object_of_strings(members));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.begin().key(), "code");
    EXPECT_EQ(parsed["verifier"], "v\"1");
}

}  // namespace
}  // namespace vanto::web
