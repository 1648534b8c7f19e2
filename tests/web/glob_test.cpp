/*
 * Checks globs in two stages: compile_glob turns a pattern into a program of steps or an error
 * that says why, and glob_matches runs the program over the whole of a text. Tables fix the
 * syntax, one test bounds the running time, one looks into the compiled program, and random
 * patterns check rules that must hold for whatever compiles.
 */
#include "web/glob.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vanto::web {
namespace {

bool matches(std::string_view pattern, std::string_view text) {
    const auto compiled = compile_glob(pattern);
    EXPECT_TRUE(compiled.ok()) << pattern << ": " << compiled.error().message;
    // The && keeps a failed compile from being dereferenced; the case then counts as no match
    // after the failure is reported.
    return compiled.ok() && glob_matches(*compiled, text);
}

TEST(Glob, MatchesTheWholeText) {
    // "*" also crosses "/", case matters, and "?" takes one UTF-8 character or one stray byte. In
    // a class, "]" in first place and "-" at either end are ordinary members. For "*ab" against
    // "aab" the star first takes nothing, "b" fails on the second "a", the star then takes one "a"
    // and the rest fits. The last case gives its lengths because a literal would otherwise end at
    // the NUL.
    const struct {
        std::string_view pattern;
        std::string_view text;
        bool expected;
    } cases[] = {
        {"main", "main", true},
        {"main", "mainx", false},
        {"main", "Main", false},
        {"main", "", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "any/thing", true},
        {"https://*", "https://vanto.app/app?x=1#y", true},
        {"https://*", "https://", true},
        {"http://*", "https://vanto.app/", false},
        {"http://*", "HTTP://vanto.app/", false},
        {"mailto:*", "mailto:someone@example.com", true},
        {"tel:*", "file:///etc/passwd", false},
        {"tel:*", "xtel:1", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "a/x/b/y/c", true},
        {"a*b*c", "a/x/b/y/cd", false},
        {"a*b", "abab", true},
        {"a**b", "ab", true},
        {"*ab", "aab", true},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "\xc3\xa9", true},           // one character of two bytes
        {"?", "\xf0\x9f\x98\x80", true},   // one character of four bytes
        {"??", "\xc3\xa9", false},
        {"?", "\xff", true},               // a stray byte is one character
        {"a?c", "a/c", true},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "cx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "b", false},
        {"[!a]", "\xff", true},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[\\]]", "]", true},
        {"[\\-a]", "-", true},
        {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},
        {"[\xc3\xa0-\xc3\xbf]", "e", false},
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"\\?\\[\\\\", "?[\\", true},
        {"v*[0-9]", "v1.2.3", true},
        {"v*[0-9]", "v1.2.x", false},
        {std::string_view("a\0*", 3), std::string_view("a\0zz", 4), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.text), c.expected) << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

TEST(Glob, MalformedPatternsFailToCompile) {
    // "[]" is unclosed because a "]" in first place is a member. Patterns must be valid UTF-8,
    // unlike the texts matched against them, and "[\xc3]" shows that this is the error reported
    // when the byte stands inside a class.
    const struct {
        std::string_view pattern;
        std::string_view message;
    } cases[] = {
        {"[abc", "without a closing ']'"},
        {"[", "without a closing ']'"},
        {"[!", "without a closing ']'"},
        {"[]", "without a closing ']'"},
        {"a[\\", "without a closing ']'"},
        {"abc\\", "'\\' with nothing after it"},
        {"[z-a]", "end is before its start"},
        {"ma\xffin", "not UTF-8"},
        {"[\xc3]", "not UTF-8"},
    };
    for (const auto& c : cases) {
        const auto compiled = compile_glob(c.pattern);
        ASSERT_FALSE(compiled.ok()) << c.pattern;
        // Only a part of the message is compared, enough to tell the causes apart.
        EXPECT_NE(compiled.error().message.find(c.message), std::string::npos)
            << c.pattern << ": " << compiled.error().message;
    }
}

TEST(Glob, ManyStarsDoNotBacktrackExponentially) {
    // With naive recursive backtracking this pair takes longer than the
    // universe; the last-star algorithm needs a few hundred thousand steps.
    const auto compiled = compile_glob("*a*a*a*a*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(compiled.ok());
    const std::string text(20000, 'a');
    // Without a "b" in the text the last piece can never match, so this is the case in which each
    // position is tried before giving up.
    EXPECT_FALSE(glob_matches(*compiled, text));
    // One "b" at the end turns the same long text into a match, so the result above is not due to
    // the text's length.
    EXPECT_TRUE(glob_matches(*compiled, text + "b"));
}

TEST(Glob, CompilesIntoOneStepPerPiece) {
    const auto compiled = compile_glob("https://**?[a-z]x");
    ASSERT_TRUE(compiled.ok());
    // Five steps for six pieces as written: the two stars in a row become one any_run, since a
    // second one could match nothing more.
    ASSERT_EQ(compiled->program.size(), 5u);
    EXPECT_EQ(compiled->program[0].step, GlobStep::literal);
    EXPECT_EQ(compiled->program[1].step, GlobStep::any_run);
    EXPECT_EQ(compiled->program[2].step, GlobStep::any_character);
    EXPECT_EQ(compiled->program[3].step, GlobStep::character_class);
    EXPECT_EQ(compiled->program[4].step, GlobStep::literal);
    EXPECT_EQ(compiled->literals, "https://x");
}

TEST(Glob, RandomPatternsCompileOrSayWhy) {
    // The length is given because the alphabet contains a NUL. \xff is never valid UTF-8, while
    // \xc3 and \xa9 form a character only in that order, so both valid and invalid patterns come
    // up.
    static constexpr std::string_view kAlphabet("*?[]!-\\ab/\0\xff\xc3\xa9", 14);
    // A fixed seed repeats the same patterns on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    const auto random_text = [&] {
        std::string text;
        for (int n = length(random); n > 0; --n) text += kAlphabet[pick(random)];
        return text;
    };
    for (int round = 0; round < 5000; ++round) {
        const std::string pattern = random_text();
        const auto compiled = compile_glob(pattern);
        if (!compiled.ok()) {
            // Failing to compile is a fine outcome here, as long as the message has the common
            // beginning.
            ASSERT_TRUE(compiled.error().message.starts_with("invalid glob pattern")) << compiled.error().message;
            continue;
        }
        // A pattern without special characters matches exactly itself, and no other text.
        if (pattern.find_first_of("*?[\\") == std::string::npos) {
            ASSERT_TRUE(glob_matches(*compiled, pattern)) << pattern;
            const std::string other = random_text();
            // The second text may happen to equal the pattern, for instance when both are empty,
            // so the expected result is the comparison and not simply false. "]", "!" and "-"
            // count as plain characters here, being special only inside a class.
            ASSERT_EQ(glob_matches(*compiled, other), other == pattern) << pattern << " against " << other;
        }
        // A star after any pattern (unless escaped) matches whatever follows
        // a text the pattern matched.
        if (pattern.ends_with('\\')) continue;
        const auto starred = compile_glob(pattern + "*");
        // A pattern that compiled has closed its classes, so the added star stands outside them
        // and cannot make the compile fail.
        ASSERT_TRUE(starred.ok()) << pattern;
        // The pattern is tried as its own text because random texts seldom match. It may fail too,
        // as "[ab]" does not match the text "[ab]", and then there is nothing to check.
        for (const std::string& text : {pattern, random_text()}) {
            if (glob_matches(*compiled, text)) {
                ASSERT_TRUE(glob_matches(*starred, text + "/ab")) << pattern << " against " << text;
            }
        }
    }
}

}  // namespace
}  // namespace vanto::web
