/*
 * Compiles a glob pattern into a flat list of steps and matches whole texts against that list.
 * Literal bytes and class ranges go into two shared stores, where a literal or class step names
 * its slice by first index and count. Compiler and matcher read characters with the same UTF-8
 * reader, so '?' or a class takes a whole character, not a byte. '/' has no special role: '*' and
 * '?' match it too.
 */
#include "web/glob.h"

#include <limits>

namespace vanto::web {
namespace {

struct Character {
    char32_t value = 0;
    std::size_t length = 0;  // 0 at the end of the text
    bool valid = true;
};

// One UTF-8 sequence at `position` (RFC 3629: shortest form, no surrogates,
// nothing past U+10FFFF). A byte that starts no valid sequence is one
// character by itself, so that every text, valid or not, splits the same way.
Character next_character(std::string_view text, std::size_t position) noexcept {
    if (position >= text.size()) return {};
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms, so
    // none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {lead, 1, false};
    }
    if (text.size() - position < length) return {lead, 1, false};
    for (std::size_t i = 1; i < length; ++i) {
        const auto continuation = static_cast<unsigned char>(text[position + i]);
        if ((continuation & 0xC0) != 0x80) return {lead, 1, false};
        value = (value << 6) | (continuation & 0x3F);
    }
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and so counts as
    // a lone invalid byte.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {lead, 1, false};
    return {value, length, true};
}

// An invalid byte lies in no range, whatever its value, so a plain class rejects it and a negated
// one accepts it. The caller must rule out the end of the text first, which looks like a valid
// character of value 0.
bool class_contains(const GlobPattern& pattern, const GlobInstruction& instruction, Character c) noexcept {
    bool inside = false;
    if (c.valid) {
        for (std::uint32_t i = 0; i < instruction.count && !inside; ++i) {
            const GlobRange& range = pattern.ranges[instruction.first + i];
            inside = c.value >= range.low && c.value <= range.high;
        }
    }
    return inside != instruction.negated;
}

Error glob_error(std::string_view what, std::size_t position) {
    return make_error("invalid glob pattern: " + std::string(what) + " at byte " + std::to_string(position));
}

// Good for one compile() call, which moves the finished pattern out.
class GlobCompiler {
public:
    explicit GlobCompiler(std::string_view source) : source_(source) {}

    Result<GlobPattern> compile() {
        // Steps hold 32-bit indexes and counts. Neither store gets more entries than the source
        // has bytes, so this one check covers all the narrowing casts below.
        if (source_.size() > std::numeric_limits<std::uint32_t>::max()) {
            return make_error("invalid glob pattern: longer than 4 GiB");
        }
        while (position_ < source_.size()) {
            const char c = source_[position_];
            if (c == '*') {
                ++position_;
                // A run of stars matches just what one star does, so "a**b" compiles like "a*b".
                if (pattern_.program.empty() || pattern_.program.back().step != GlobStep::any_run) {
                    pattern_.program.push_back({GlobStep::any_run, false, 0, 0});
                }
            } else if (c == '?') {
                ++position_;
                pattern_.program.push_back({GlobStep::any_character, false, 0, 0});
            } else if (c == '[') {
                if (auto compiled = compile_class(); !compiled) return compiled.error();
            } else {
                if (c == '\\') {
                    if (position_ + 1 == source_.size()) return glob_error("'\\' with nothing after it", position_);
                    ++position_;
                }
                auto character = take_character();
                if (!character) return character.error();
                // The position is already past the character, so the slice reaches back by its
                // length; an escaping backslash stays out of it.
                append_literal(source_.substr(position_ - character->length, character->length));
            }
        }
        return std::move(pattern_);
    }

private:
    // Needs a position before the end of the source, which the callers check; at the end it would
    // return an empty character as a success.
    Result<Character> take_character() {
        const Character c = next_character(source_, position_);
        if (!c.valid) return glob_error("a byte that is not UTF-8", position_);
        position_ += c.length;
        return c;
    }

    // Extends the last step if that is a literal, so "ab\*c" becomes a single step for the four
    // bytes "ab*c". Only the newest literal can grow, which keeps its bytes contiguous in the
    // store.
    void append_literal(std::string_view bytes) {
        if (pattern_.program.empty() || pattern_.program.back().step != GlobStep::literal) {
            pattern_.program.push_back(
                {GlobStep::literal, false, static_cast<std::uint32_t>(pattern_.literals.size()), 0});
        }
        pattern_.literals.append(bytes);
        pattern_.program.back().count += static_cast<std::uint32_t>(bytes.size());
    }

    // One member of a class: a character, '\' and a character, or '\' at the
    // very end (an error).
    Result<Character> take_class_character(std::size_t class_start) {
        if (position_ >= source_.size()) return glob_error("'[' without a closing ']'", class_start);
        if (source_[position_] == '\\') {
            ++position_;
            if (position_ >= source_.size()) return glob_error("'[' without a closing ']'", class_start);
        }
        return take_character();
    }

    Result<void> compile_class() {
        // Kept so that an unclosed class is reported at its '[', not at the end of the pattern.
        const std::size_t class_start = position_++;
        GlobInstruction instruction{GlobStep::character_class, false,
                                    static_cast<std::uint32_t>(pattern_.ranges.size()), 0};
        if (position_ < source_.size() && source_[position_] == '!') {
            instruction.negated = true;
            ++position_;
        }
        // A ']' in first place, also after '!', is a member: "[]a]" matches ']' or 'a', and "[]"
        // is an unclosed class.
        bool first = true;
        while (true) {
            if (position_ >= source_.size()) return glob_error("'[' without a closing ']'", class_start);
            if (source_[position_] == ']' && !first) {
                ++position_;
                break;
            }
            first = false;
            auto low = take_class_character(class_start);
            if (!low) return low.error();
            char32_t high = low->value;
            // '-' between two members makes a range; first or last it is itself.
            if (position_ + 1 < source_.size() && source_[position_] == '-' && source_[position_ + 1] != ']') {
                const std::size_t range_start = position_;
                ++position_;
                auto upper = take_class_character(class_start);
                if (!upper) return upper.error();
                if (upper->value < low->value) return glob_error("a range whose end is before its start", range_start);
                high = upper->value;
            }
            // A single character is stored as a range with equal ends, so matching needs one kind
            // of test only.
            pattern_.ranges.push_back({low->value, high});
            ++instruction.count;
        }
        pattern_.program.push_back(instruction);
        return success();
    }

    std::string_view source_;
    std::size_t position_ = 0;
    GlobPattern pattern_;
};

}  // namespace

Result<GlobPattern> compile_glob(std::string_view pattern) { return GlobCompiler(pattern).compile(); }

// Succeeds only if the steps use up the whole text; an empty pattern matches just the empty text.
// For "*.js" on "a.b.js" the star first takes nothing, then grows until ".js" fits at byte 3 and
// both step and position reach their ends. In the switch, `continue` goes on to the next step,
// while `break` leads to the retry at the bottom.
bool glob_matches(const GlobPattern& pattern, std::string_view text) noexcept {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    const std::size_t steps = pattern.program.size();
    std::size_t step = 0;
    std::size_t position = 0;
    // Where the last '*' is, and where in the text the run it stands for ends
    // now. On a mismatch only that run grows by one character: the parts
    // between stars have fixed lengths, so an earlier star never needs to
    // give up what it took (the classic two-pointer wildcard match).
    std::size_t star_step = kNone;
    std::size_t star_end = 0;
    while (true) {
        if (step < steps) {
            const GlobInstruction& instruction = pattern.program[step];
            switch (instruction.step) {
                case GlobStep::any_run:
                    // A final star takes whatever is left, even nothing.
                    if (step + 1 == steps) return true;
                    star_step = step++;
                    star_end = position;
                    continue;
                case GlobStep::literal: {
                    const std::string_view literal(pattern.literals.data() + instruction.first, instruction.count);
                    // The position never passes the end of the text, so substr cannot throw out of
                    // this noexcept function.
                    if (text.substr(position).starts_with(literal)) {
                        position += literal.size();
                        ++step;
                        continue;
                    }
                    break;
                }
                case GlobStep::any_character:
                case GlobStep::character_class: {
                    const Character c = next_character(text, position);
                    // Length 0 is the end of the text, which not even '?' or a negated class may
                    // match.
                    if (c.length != 0 &&
                        (instruction.step == GlobStep::any_character || class_contains(pattern, instruction, c))) {
                        position += c.length;
                        ++step;
                        continue;
                    }
                    break;
                }
            }
        } else if (position == text.size()) {
            return true;
        }
        // Also reached when the steps run out with text left over. Without a star, or with its run
        // already at the end, nothing remains to try.
        if (star_step == kNone || star_end == text.size()) return false;
        // Grows by a whole character, so the next step never starts inside a multi-byte sequence.
        // Before the end the length is at least 1, so the loop terminates.
        star_end += next_character(text, star_end).length;
        position = star_end;
        step = star_step + 1;
    }
}

}  // namespace vanto::web
