#pragma once

// Glob patterns for window labels and for the URLs the opener may open. A
// pattern matches the whole text: '*' any run of characters ('/' included),
// '?' one character, "[...]" one character of a class (ranges "a-z", negation
// "[!...]", ']' first stands for itself), '\' takes the next character as
// itself. A character is one UTF-8 sequence; in the text, a byte that starts
// no valid sequence counts as one character of its own.

#include "web/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::web {

enum class GlobStep : std::uint8_t {
    literal,          // the bytes literals[first, first + count)
    any_character,    // '?'
    any_run,          // '*', also a run of them
    character_class,  // ranges[first, first + count), possibly negated
};

struct GlobInstruction {
    GlobStep step = GlobStep::literal;
    bool negated = false;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct GlobRange {
    char32_t low = 0;
    char32_t high = 0;
};

// A compiled pattern: a straight program that the matcher walks with no
// allocation of its own.
struct GlobPattern {
    std::vector<GlobInstruction> program;
    std::string literals;
    std::vector<GlobRange> ranges;
};

Result<GlobPattern> compile_glob(std::string_view pattern);

// Takes time proportional to the text's length times the pattern's, at worst;
// never backtracks further than to the last '*'.
bool glob_matches(const GlobPattern& pattern, std::string_view text) noexcept;

}  // namespace vanto::web
