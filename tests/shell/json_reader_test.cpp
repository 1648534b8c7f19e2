/*
 * Feeds JSON texts to parse_json and checks either the tree it builds or that it refuses. Trees
 * are flattened by render into short strings so that tables can state them. Fixed tables cover
 * known good and bad texts, and a pseudo-random run compares acceptance with nlohmann's parser.
 * The last tests read values out of a parsed tree, through the two integer conversions and
 * find_member.
 */
#include "web/json_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vanto::web {
namespace {

// A canonical rendering of what was read, so a table can state it compactly.
std::string render(const JsonValue& value) {
    switch (value.kind) {
    case JsonKind::null: return "null";
    case JsonKind::boolean: return value.boolean ? "true" : "false";
    case JsonKind::number: {
        // std::to_string prints six decimals, so 1E+2 becomes n100.000000; the n keeps a number
        // apart from a string with the same digits.
        std::string text = std::to_string(value.number);
        return "n" + text;
    }
    case JsonKind::string: return "s<" + value.text + ">";
    case JsonKind::array: {
        std::string out = "[";
        // Each item is followed by a semicolon, the last one too: [true,null] gives [true;null;].
        for (const JsonValue& item : value.items) out += render(item) + ";";
        return out + "]";
    }
    case JsonKind::object: {
        std::string out = "{";
        // Members are written in stored order with repeats kept, which lets a table show that
        // {"a":1,"a":2} yields two members.
        for (const JsonMember& member : value.members) out += member.name + "=" + render(member.value) + ";";
        return out + "}";
    }
    }
    // Reached when kind holds none of the values handled above.
    return "?";
}

struct ReadCase {
    std::string text;
    std::string expected;
};

TEST(JsonReader, ReadsEveryKindOfValue) {
    const ReadCase cases[] = {
        {"null", "null"},
        {" \t\r\n true \n", "true"},
        {"false", "false"},
        {"0", "n0.000000"},
        {"-12.5e1", "n-125.000000"},
        {"2147483647", "n2147483647.000000"},
        {"1E+2", "n100.000000"},
        {R"("")", "s<>"},
        {R"("a\"b\\c\/d\b\f\n\r\t")", "s<a\"b\\c/d\b\f\n\r\t>"},
        {R"("\u0041\u00e9\u20AC")", "s<A\xC3\xA9\xE2\x82\xAC>"},
        {R"("\ud83d\ude00")", "s<\xF0\x9F\x98\x80>"},
        {"\"\xE2\x80\xA8 raw UTF-8 \xF0\x9F\x98\x80\"", "s<\xE2\x80\xA8 raw UTF-8 \xF0\x9F\x98\x80>"},
        {R"("\u0000")", std::string("s<") + '\0' + ">"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"({"options":{"id":42,"title":"T","body":""},"list":[1,[true,null]]})",
         "{options={id=n42.000000;title=s<T>;body=s<>;};list=[n1.000000;[true;null;];];}"},
        {R"({"a":1,"a":2})", "{a=n1.000000;a=n2.000000;}"},
    };
    for (const ReadCase& c : cases) {
        auto value = parse_json(c.text);
        // A refused text ends the test here with its reason, before the value is dereferenced.
        ASSERT_TRUE(value.ok()) << c.text << ": " << value.error().message;
        EXPECT_EQ(render(*value), c.expected) << c.text;
    }
}

TEST(JsonReader, RefusesEveryMalformedText) {
    // Besides plain syntax errors, the rows cover numbers too large for a double, lone surrogate
    // escapes, raw control characters, bad UTF-8, a byte order mark and a NUL after a complete
    // value. That NUL row passes its length explicitly, since the literal would otherwise end at
    // the NUL.
    const std::string refused[] = {
        "",
        "   ",
        "{",
        "[1,]",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({a:1})",
        "[1 2]",
        "1 2",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e400",
        "-1e400",
        "NaN",
        "tru",
        "nul",
        "'a'",
        R"("abc)",
        R"("\x")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        R"("\ud800x")",
        "\"tab\there\"",
        "\"line\nbreak\"",
        "\"\xFF\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\xEF\xBB\xBF{}",
        std::string("{}\0", 3),
        std::string(65, '[') + std::string(65, ']'),
    };
    for (const std::string& text : refused) {
        auto value = parse_json(text);
        EXPECT_FALSE(value.ok()) << "accepted: " << text;
    }
}

TEST(JsonReader, NestingStopsAtTheLimit) {
    // With every bracket closed the text is valid JSON, so its acceptance shows that a depth of
    // exactly kJsonMaxDepth is still allowed.
    const std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    EXPECT_TRUE(parse_json(deepest).ok());
    const std::string too_deep = std::string(kJsonMaxDepth + 1, '{');
    EXPECT_FALSE(parse_json(too_deep).ok());
    // A megabyte of openers is refused at the limit, not followed down the stack.
    EXPECT_FALSE(parse_json(std::string(1 << 20, '[')).ok());
}

// Arbitrary text is read as RFC 8259's grammar reads it: accepted exactly when
// a strict reader of the grammar accepts it, and otherwise refused with a reason.
// Half the texts are single bytes, half JSON's own pieces, so that many of them
// are JSON or nearly so.
TEST(JsonReader, ArbitraryTextIsReadAsTheGrammarSays) {
    // Some pieces are broken on their own, such as the lone surrogate escape and the bytes 80 and
    // FF, so joined texts fail inside strings as well as between tokens.
    const std::vector<std::string_view> pieces = {
        "{", "}", "[", "]", ":", ",", "\"", "\"a\"", "\"\\u00e9\"", "\"\\ud800\"", "\"\\n\"", "\\", "0", "1", "9",
        "-", ".", "e", "E+", "-0", "1.5e3", "true", "false", "null", " ", "\t", "\x80", "\xC3\xA9", "\xFF"};
    const std::string alphabet = "{}[]\":,\\u0123456789abcdefE+-. tnrl\x80\xC3\xFF";
    std::string text;
    // A fixed seed gives the same texts on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245 + 12345;
        // The low bits of such a generator repeat quickly, the lowest one simply alternating, so
        // the upper sixteen are used.
        return state >> 16;
    };
    for (int round = 0; round < 4000; ++round) {
        text.clear();
        const bool from_pieces = round % 2 == 1;
        // Odd rounds join up to 8 pieces and even rounds up to 38 single bytes. Length 0 occurs in
        // both, so the empty text is tried too.
        const int length = from_pieces ? round % 9 : round % 40;
        for (int i = 0; i < length; ++i) {
            if (from_pieces) {
                text += pieces[next() % pieces.size()];
            } else {
                text.push_back(alphabet[next() % alphabet.size()]);
            }
        }
        auto value = parse_json(text);
        // nlohmann's accept is the reference here. PrintToString escapes unprintable bytes, so a
        // failing text can be read from the log.
        EXPECT_EQ(value.ok(), nlohmann::json::accept(text)) << ::testing::PrintToString(text);
        if (!value) {
            EXPECT_FALSE(value.error().message.empty());
        }
    }
}

TEST(JsonReader, IntegersAreReadOnlyWhenExact) {
    struct IntegerCase {
        std::string text;
        std::optional<std::int32_t> as_int32;
        std::optional<std::uint64_t> as_safe;
    };
    // What counts is the value, not the spelling: 4.2e1 is 42. 2147483648 is one past int32 but
    // still a safe integer, while a negative number is never one. 9007199254740991 is 2^53 - 1;
    // the next integer is refused because in a double 2^53 + 1 rounds to the same value.
    const IntegerCase cases[] = {
        {"0", 0, 0},
        {"-0", 0, 0},
        {"42", 42, 42},
        {"4.2e1", 42, 42},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", std::nullopt, 2147483648ULL},
        {"-2147483648", INT32_MIN, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"9007199254740991", std::nullopt, 9007199254740991ULL},
        {"9007199254740992", std::nullopt, std::nullopt},
        {"\"42\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        auto value = parse_json(c.text);
        ASSERT_TRUE(value.ok()) << c.text;
        EXPECT_EQ(json_as_int32(*value), c.as_int32) << c.text;
        EXPECT_EQ(json_as_safe_integer(*value), c.as_safe) << c.text;
    }
}

TEST(JsonReader, FindMemberTakesTheFirstOfItsName) {
    auto value = parse_json(R"({"a":1,"b":"x","a":2})");
    ASSERT_TRUE(value.ok());
    // Both members named a are in the tree, and the first, with value 1, must be found. A missing
    // name and a value that is not an object both give null.
    const JsonValue* a = find_member(*value, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->number, 1);
    EXPECT_EQ(find_member(*value, "c"), nullptr);
    auto array = parse_json("[1]");
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(find_member(*array, "a"), nullptr);
}

}  // namespace
}  // namespace vanto::web
