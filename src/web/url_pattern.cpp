/*
 * Compiles URL patterns into literal text runs separated by '*' wildcards, one list of runs per
 * URL component, and matches URLs or component sets against them. A pattern given as one string is
 * tokenized leniently and cut into components by ConstructorStringParser; a pattern given by
 * component skips that step. Both then go through process_init, which applies the base URL, and
 * compile_processed, which tokenizes each component strictly, canonicalises its fixed text and
 * builds the runs. Matching is a plain text search for those runs, so named groups, regular
 * expressions, braces and modifiers are refused while compiling. Tokens are views of the text they
 * came from, which must outlive them.
 */
#include "web/url_pattern.h"

#include "web/host_parser.h"
#include "web/percent_encoding.h"
#include "web/url_ascii.h"
#include "web/url_scheme.h"
#include "web/url_utf8.h"

#include <algorithm>
#include <charconv>

namespace vanto::web {
namespace {

using Component = UrlPatternComponent;

// exec_components and url_pattern_matches visit the components in this order and stop at the first
// that does not match.
constexpr std::array<Component, kUrlPatternComponentCount> kComponents = {
    Component::protocol, Component::username, Component::password, Component::hostname,
    Component::port,     Component::pathname, Component::search,   Component::hash,
};

// The enumerator's number is the array index, so the enumerators have to run from 0 to
// kUrlPatternComponentCount - 1.
constexpr std::size_t at(Component component) noexcept { return static_cast<std::size_t>(component); }

Error unsupported(std::string_view why) {
    return make_error(std::string(kUrlPatternUnsupported) + ": " + std::string(why));
}
Error invalid(std::string_view why) { return make_error(std::string(kUrlPatternInvalid) + ": " + std::string(why)); }

// ---------------------------------------------------------------------------
// Tokenizer ("tokenize"). Token kinds that only the unsupported syntax
// produces (open, close, name, regexp) stop tokenizing at once.

enum class TokenType : std::uint8_t { character, escaped_character, other_modifier, asterisk, invalid_character, end };
enum class TokenizePolicy : std::uint8_t { strict, lenient };

struct Token {
    TokenType type = TokenType::end;
    std::size_t index = 0;  // byte offset of the token in the input
    // For an escaped character this leaves out the backslash, while index still points at it: "\*"
    // at byte 4 gives index 4 and value "*". The end token has an empty value.
    std::string_view value;
};

// Judges the length by the lead byte alone, so position must lie inside the input. The result is
// cut to the bytes that remain: a lead byte 0xE2 asks for 3, but with two bytes left the answer is
// 2.
std::size_t code_point_length(std::string_view input, std::size_t position) noexcept {
    const auto lead = static_cast<unsigned char>(input[position]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, input.size() - position);
}

bool is_ascii_name_start(char c) noexcept { return is_ascii_alpha(c) || c == '$' || c == '_'; }

// Serves one run: run moves the token list out at the end. Each branch of the loop either appends
// a token and advances index_ past it, or returns an error.
class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    // On success the list ends with an end token whose index is the input size. Both parsers count
    // on it to notice the end and to cut out the last component. "a*" gives a character at 0, an
    // asterisk at 1 and the end at 2.
    Result<std::vector<Token>> run() {
        while (index_ < input_.size()) {
            const char c = input_[index_];
            const std::size_t next = index_ + code_point_length(input_, index_);
            if (c == '*') {
                add(TokenType::asterisk, next, index_);
            } else if (c == '+' || c == '?') {
                add(TokenType::other_modifier, next, index_);
            } else if (c == '\\') {
                // Nothing follows the backslash, so there is no character to escape. In lenient
                // mode the backslash itself becomes an invalid character, index_ reaches the end
                // and the loop stops.
                if (next >= input_.size()) {
                    if (auto handled = tokenizing_error(next, index_, "a pattern ends with '\\'"); !handled) {
                        return handled.error();
                    }
                    continue;
                }
                // The escaped unit is a whole code point, so a backslash before a multi-byte
                // character does not split it.
                const std::size_t escaped_end = next + code_point_length(input_, next);
                tokens_.push_back({TokenType::escaped_character, index_, input_.substr(next, escaped_end - next)});
                index_ = escaped_end;
            } else if (c == '{' || c == '}') {
                return unsupported("group braces '{' '}'");
            } else if (c == ':') {
                // A name start after ':' is refused under both policies. "localhost:8080" passes
                // this test, since a digit cannot start a name, but "data:text" does not and has
                // to be written "data\:text". A byte from 0x80 up counts as a possible name start
                // without decoding it.
                if (next < input_.size() &&
                    (is_ascii_name_start(input_[next]) || static_cast<unsigned char>(input_[next]) >= 0x80)) {
                    return unsupported("named groups (':name')");
                }
                if (auto handled = tokenizing_error(next, index_, "':' is neither a group name nor escaped"); !handled) {
                    return handled.error();
                }
            } else if (c == '(') {
                // A false result means that scan_regexp has already recorded the stray '(' and
                // moved index_ behind it, so nothing is left to do here.
                auto scanned = scan_regexp(next);
                if (!scanned) return scanned.error();
                if (*scanned) return unsupported("regular expression groups '(...)'");
            } else {
                add(TokenType::character, next, index_);
            }
        }
        tokens_.push_back({TokenType::end, index_, {}});
        return std::move(tokens_);
    }

private:
    // Appends a token that starts at index_ and moves index_ to next, in that order, since the
    // token's offset is the old index_.
    void add(TokenType type, std::size_t next, std::size_t value_position) {
        tokens_.push_back({type, index_, input_.substr(value_position, next - value_position)});
        index_ = next;
    }

    // Success means that the bad character was stored as a token and index_ has moved on, so
    // callers must not advance again. Failure occurs under the strict policy and carries the byte
    // offset.
    Result<void> tokenizing_error(std::size_t next, std::size_t value_position, std::string_view why) {
        if (policy_ == TokenizePolicy::strict) {
            return invalid(std::string(why) + " at byte " + std::to_string(value_position));
        }
        add(TokenType::invalid_character, next, value_position);
        return success();
    }

    // The regexp scan of the standard, to tell a well-formed group (outside
    // our subset) from a stray '(' (a tokenizing error). Returns whether a
    // well-formed group starts here; after a stray '(' tokenizing goes on.
    Result<bool> scan_regexp(std::size_t start) {
        const std::size_t open = index_;
        std::size_t position = start;
        // The caller's '(' is already counted, so the scan ends when the depth returns to 0.
        int depth = 1;
        bool error = false;
        while (position < input_.size()) {
            const char c = input_[position];
            // A group may not hold non-ASCII bytes, nor start with '?'.
            if (static_cast<unsigned char>(c) >= 0x80 || (position == start && c == '?')) {
                error = true;
                break;
            }
            // An escaped character is skipped together with its backslash, so "\)" does not close
            // the group. The bounds test comes first, so the jump by two ends at the input's end
            // at the latest.
            if (c == '\\') {
                if (position + 1 >= input_.size() || static_cast<unsigned char>(input_[position + 1]) >= 0x80) {
                    error = true;
                    break;
                }
                position += 2;
                continue;
            }
            if (c == ')') {
                if (--depth == 0) {
                    ++position;
                    break;
                }
            } else if (c == '(') {
                ++depth;
                // A nested '(' has to be followed by '?', as in "(a(?:b))". A plain capturing
                // group inside the group makes the whole a stray '('.
                if (position + 1 >= input_.size() || input_[position + 1] != '?') {
                    error = true;
                    break;
                }
            }
            ++position;
        }
        // The position is now one past the closing ')', so a difference of 1 means an empty body.
        // For "(a)" at byte 0, start is 1 and position 3, which gives 2 and a valid group; "()"
        // gives 1 and is a stray '('. A group that is not closed leaves depth above 0.
        if (!error && depth == 0 && position - start > 1) return true;
        // Only the '(' becomes a token; the text behind it is tokenized again as ordinary pattern
        // text.
        if (auto handled = tokenizing_error(start, open, "'(' does not open a valid group"); !handled) {
            return handled.error();
        }
        return false;
    }

    std::string_view input_;
    TokenizePolicy policy_;
    std::size_t index_ = 0;
    std::vector<Token> tokens_;
};

// ---------------------------------------------------------------------------
// Canonicalisation of fixed text, per component ("encoding callbacks").

std::string without_tabs_and_newlines(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (!is_ascii_tab_or_newline(c)) out += c;
    }
    return out;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
    // Empty text must succeed here and in the hostname, port and pathname functions: PatternParser
    // canonicalises each wildcard's prefix, and that prefix is mostly empty.
    if (value.empty()) return std::string();
    // The text is put in front of a dummy host so that the URL parser does the checking and
    // normalising, and the scheme is then read back from the result.
    auto parsed = parse_url(std::string(value) + "://dummy.test");
    if (!parsed) return invalid("protocol '" + std::string(value) + "' is not a scheme");
    return std::string(parsed->scheme());
}

// Unlike for the search and the hash, tabs and newlines are kept and percent-encoded, so a tab
// becomes "%09".
Result<std::string> canonicalize_userinfo(std::string_view value) {
    return percent_encode(value, PercentEncodeSet::userinfo);
}

// The host parser's hostname state with a state override, on a special URL:
// the host ends at '/', '?', '#' or '\', and a ':' outside brackets fails.
Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    const std::string input = without_tabs_and_newlines(value);
    bool inside_brackets = false;
    std::size_t end = 0;
    for (; end < input.size(); ++end) {
        const char c = input[end];
        // The caller must split off a port before this point. Inside brackets ':' is allowed,
        // since it separates the groups of an IPv6 address.
        if (c == ':' && !inside_brackets) return invalid("hostname '" + input + "' holds a ':'");
        if (c == '/' || c == '?' || c == '#' || c == '\\') break;
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
    }
    // Reached when the text starts with a delimiter, such as "/x", or held nothing but tabs and
    // newlines.
    if (end == 0) return invalid("hostname is empty");
    // What stands from the delimiter on is dropped, so "example.com/x" yields the host
    // "example.com".
    auto host = parse_host(std::string_view(input).substr(0, end), /*is_opaque=*/false);
    if (!host) return invalid("hostname '" + input + "': " + host.error().message);
    return std::move(host->serialized);
}

// Checks characters one by one rather than parsing an address, because the fixed text may be just
// a piece of one: the pattern "[\:\:*]" hands over "[::" and "]" separately. No address is
// shortened or validated here, only lower-cased.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
            return invalid("IPv6 hostname holds a character other than hex digits, ':', '[' and ']'");
        }
        out += to_ascii_lower(c);
    }
    return out;
}

// The port state with a state override: leading digits, what follows them
// ignored; the scheme's default port becomes empty when a scheme is known.
Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
    if (value.empty()) return std::string();
    const std::string input = without_tabs_and_newlines(value);
    std::uint32_t port = 0;
    std::size_t digits = 0;
    for (; digits < input.size() && is_ascii_digit(input[digits]); ++digits) {
        port = port * 10 + static_cast<std::uint32_t>(input[digits] - '0');
        // Testing after each digit keeps the number at 65535 or less before the next
        // multiplication, so the sum stays at 655359 or below and a long digit string cannot
        // overflow 32 bits.
        if (port > 65535) return invalid("port '" + input + "' is larger than 65535");
    }
    if (digits == 0) return invalid("port '" + input + "' is not a number");
    if (protocol) {
        const auto default_for_scheme = default_port(scheme_type(*protocol));
        if (default_for_scheme && *default_for_scheme == port) return std::string();
    }
    // Writing the number out again drops leading zeros and any trailing text: "0080" becomes "80"
    // and "8080x" becomes "8080".
    return std::to_string(port);
}

// The path start state with a state override on a special URL. The shared
// parser has no state override, so the text is put behind a dummy origin;
// the characters that the override would have kept in the path rather than
// taken as the end of the URL or trimmed ('?', '#', C0 controls, space) are
// percent-encoded first, as the path state would have encoded them.
Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    const bool leading_slash = value.front() == '/';
    // Text without a leading slash is put behind "/-", which is cut off again below. The '-' also
    // keeps a leading "." or ".." from being resolved as a dot segment: ".js" is parsed as "/-.js"
    // and comes back as ".js".
    std::string dummy = leading_slash ? "https://dummy.invalid" : "https://dummy.invalid/-";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Tabs and newlines go through unencoded, so the URL parser removes them. A space, 0x20,
        // is written as "%20" from its two half bytes, and '?' as "%3F".
        if (c == '?' || c == '#' || (byte <= 0x20 && !is_ascii_tab_or_newline(c))) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            dummy += '%';
            dummy += kHex[byte >> 4];
            dummy += kHex[byte & 0x0F];
        } else {
            dummy += c;
        }
    }
    auto parsed = parse_url(dummy);
    if (!parsed) return invalid("pathname '" + std::string(value) + "' cannot be a path");
    const std::string_view path = parsed->path();
    // Dot segments further on can remove the "-" segment: "a/.." leaves the path "/", which has
    // one character. The minimum keeps substr in range and the result is then empty.
    return std::string(leading_slash ? path : path.substr(std::min<std::size_t>(2, path.size())));
}

// Used where the scheme is not special: the path is plain text, with no dot segments resolved and
// just the C0 control set encoded.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    const std::string input = without_tabs_and_newlines(value);
    // The opaque-path state ends the path at '?' and '#'; what that means for
    // a pattern's fixed text is not needed here, so it is refused.
    if (input.find_first_of("?#") != std::string::npos) return unsupported("'?' or '#' in an opaque pathname");
    return percent_encode(input, PercentEncodeSet::c0_control);
}

// Tabs and newlines have to go before the encoding, which would otherwise turn them into "%09" or
// "%0A". The same holds for the hash.
Result<std::string> canonicalize_search(std::string_view value) {
    return percent_encode(without_tabs_and_newlines(value), PercentEncodeSet::special_query);
}

Result<std::string> canonicalize_hash(std::string_view value) {
    return percent_encode(without_tabs_and_newlines(value), PercentEncodeSet::fragment);
}

// Hostname and pathname have two variants each. compile_processed picks between them by the start
// of the hostname pattern and by whether the protocol pattern can match a special scheme.
enum class Canonicalizer : std::uint8_t {
    protocol,
    userinfo,
    hostname,
    ipv6_hostname,
    port,
    pathname,
    opaque_pathname,
    search,
    hash,
};

Result<std::string> canonicalize(Canonicalizer kind, std::string_view value) {
    switch (kind) {
        case Canonicalizer::protocol: return canonicalize_protocol(value);
        case Canonicalizer::userinfo: return canonicalize_userinfo(value);
        case Canonicalizer::hostname: return canonicalize_hostname(value);
        case Canonicalizer::ipv6_hostname: return canonicalize_ipv6_hostname(value);
        // No scheme is passed, so a default port is kept here. compile_processed drops it for
        // patterns, and process_init calls canonicalize_port with the scheme for URL input.
        case Canonicalizer::port: return canonicalize_port(value, std::nullopt);
        case Canonicalizer::pathname: return canonicalize_pathname(value);
        case Canonicalizer::opaque_pathname: return canonicalize_opaque_pathname(value);
        case Canonicalizer::search: return canonicalize_search(value);
        case Canonicalizer::hash: return canonicalize_hash(value);
    }
    // Reached only if kind holds a value that is none of the enumerators.
    return invalid("unknown component");
}

// ---------------------------------------------------------------------------
// Component patterns ("parse a pattern string", "generate a pattern string").

struct PatternOptions {
    std::string_view prefix;  // the pathname's '/', empty elsewhere
};

// Characters that a pattern string must escape to stand for themselves.
void append_escaped_pattern_text(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
}

// Makes literal text from a base URL fit for a pattern: the path "/a(b)" becomes "/a\(b\)" and is
// later read back as plain characters.
std::string escape_pattern_text(std::string_view text) {
    std::string out;
    append_escaped_pattern_text(out, text);
    return out;
}

// Turns the strict tokens of one component into parts. Neighbouring characters, escaped or not,
// gather in pending_ and are canonicalised together, because the result can depend on the whole
// run: "/a/../b" cannot be resolved letter by letter. A wildcard or the end token flushes the run.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, PatternOptions options, Canonicalizer canonicalizer)
        : tokens_(std::move(tokens)), options_(options), canonicalizer_(canonicalizer) {}

    Result<std::vector<UrlPatternPart>> run() {
        while (index_ < tokens_.size()) {
            // The character is taken before looking for '*', because it may be the wildcard's
            // prefix. If no '*' follows, it is used as fixed text further down.
            const Token* character = consume(TokenType::character);
            if (const Token* wildcard = consume(TokenType::asterisk)) {
                std::string prefix(character ? character->value : std::string_view());
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_ += prefix;
                    prefix.clear();
                }
                if (auto added = flush_pending(); !added) return added.error();
                if (peek(TokenType::other_modifier) || peek(TokenType::asterisk)) {
                    return unsupported("a modifier after '*' at byte " + std::to_string(wildcard->index));
                }
                auto encoded_prefix = canonicalize(canonicalizer_, prefix);
                if (!encoded_prefix) return encoded_prefix.error();
                parts_.push_back({UrlPatternPartType::full_wildcard, {}, std::move(*encoded_prefix)});
                continue;
            }
            const Token* fixed = character ? character : consume(TokenType::escaped_character);
            if (fixed) {
                pending_ += fixed->value;
                continue;
            }
            if (auto added = flush_pending(); !added) return added.error();
            // Nothing was consumed in this round, so index_ still points at a token. With strict
            // tokens that is the end or a '+' or '?' that does not follow a '*', as in "a?".
            if (!consume(TokenType::end)) {
                const Token& stray = tokens_[index_];
                return invalid("unexpected '" + std::string(stray.value) + "' at byte " + std::to_string(stray.index) +
                               "; escape it with '\\'");
            }
        }
        return std::move(parts_);
    }

private:
    bool peek(TokenType type) const noexcept { return index_ < tokens_.size() && tokens_[index_].type == type; }

    // Returns null and stays in place if the next token has another type. The pointer remains
    // valid through the run, since tokens_ is not changed after construction.
    const Token* consume(TokenType type) noexcept {
        if (!peek(type)) return nullptr;
        return &tokens_[index_++];
    }

    Result<void> flush_pending() {
        // An empty run yields no part, so "*" alone compiles to a single wildcard.
        if (pending_.empty()) return success();
        auto encoded = canonicalize(canonicalizer_, pending_);
        if (!encoded) return encoded.error();
        pending_.clear();
        parts_.push_back({UrlPatternPartType::fixed_text, std::move(*encoded), {}});
        return success();
    }

    std::vector<Token> tokens_;
    PatternOptions options_;
    Canonicalizer canonicalizer_;
    std::size_t index_ = 0;
    std::string pending_;
    std::vector<UrlPatternPart> parts_;
};

// Works from the canonicalised parts, so the string shows the normalised pattern and not the text
// as it was typed.
std::string generate_pattern_string(const std::vector<UrlPatternPart>& parts, PatternOptions options) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const UrlPatternPart& part = parts[i];
        if (part.type == UrlPatternPartType::fixed_text) {
            append_escaped_pattern_text(out, part.value);
            continue;
        }
        const UrlPatternPart* previous = i > 0 ? &parts[i - 1] : nullptr;
        // A wildcard right after fixed text that ends in the prefix character
        // is braced, so that reading the string back does not take that
        // character as the wildcard's prefix.
        const bool needs_grouping = part.prefix.empty() && previous != nullptr &&
                                    previous->type == UrlPatternPartType::fixed_text && !options.prefix.empty() &&
                                    previous->value.ends_with(options.prefix);
        if (needs_grouping) out += '{';
        append_escaped_pattern_text(out, part.prefix);
        // Directly after another wildcard a bare '*' would read as a modifier, so there the
        // wildcard is spelled "(.*)".
        const bool plain_star = previous == nullptr || previous->type == UrlPatternPartType::fixed_text ||
                                needs_grouping || !part.prefix.empty();
        out += plain_star ? "*" : "(.*)";
        if (needs_grouping) out += '}';
    }
    return out;
}

// Runs the whole chain for one component: tokens, parts, pattern string, fixed runs. The tokens
// view input, so it must stay alive until the parts are built.
Result<UrlPatternComponentPattern> compile_component(std::string_view input, PatternOptions options,
                                                     Canonicalizer canonicalizer) {
    auto tokens = Tokenizer(input, TokenizePolicy::strict).run();
    if (!tokens) return tokens.error();
    auto parts = PatternParser(std::move(*tokens), options, canonicalizer).run();
    if (!parts) return parts.error();

    UrlPatternComponentPattern component;
    component.parts = std::move(*parts);
    component.pattern_string = generate_pattern_string(component.parts, options);
    // The first run exists before any part is seen, so n wildcards give n + 1 runs, some possibly
    // empty, and wildcard k lies between runs k and k + 1. The matcher relies on this.
    component.fixed_runs.emplace_back();
    for (const UrlPatternPart& part : component.parts) {
        if (part.type == UrlPatternPartType::fixed_text) {
            component.fixed_runs.back() += part.value;
        } else {
            component.fixed_runs.back() += part.prefix;
            component.fixed_runs.emplace_back();
        }
    }
    return component;
}

// Whether `value` matches, reporting each wildcard's text as
// on_wildcard(index, begin, end), last wildcard first. The fixed runs are
// placed from the right, each as far right as it goes, which is where the
// standard's greedy "(.*)" groups put them.
template <typename OnWildcard>
bool match_component(const UrlPatternComponentPattern& component, std::string_view value, OnWildcard&& on_wildcard) {
    // There must be at least one run, which compile_component provides. On a false return
    // on_wildcard may already have been called for some wildcards, so the caller has to discard
    // what it collected.
    const std::vector<std::string>& runs = component.fixed_runs;
    if (runs.size() == 1) return value == runs.front();
    const std::string_view first = runs.front();
    const std::string_view last = runs.back();
    // The length test keeps the first and last run from sharing characters: "ab*ba" must not match
    // "aba", although that starts with "ab" and ends with "ba".
    if (value.size() < first.size() + last.size() || !value.starts_with(first) || !value.ends_with(last)) return false;
    const std::size_t low = first.size();
    std::size_t high = value.size() - last.size();
    // Places the middle runs between low and high, with low <= high throughout. For "a*b*c" and
    // "axbybzc", low is 1 and high 6; the last "b" is at 4, so wildcard 1 is "z", high becomes 4
    // and wildcard 0 is "xby". With two runs k starts at 0 and the loop is skipped.
    for (std::size_t k = runs.size() - 2; k >= 1; --k) {
        const std::string_view run = runs[k];
        // Must come before the search, as high - run.size() would otherwise wrap around.
        if (run.size() > high - low) return false;
        // The second argument is the last allowed start, so that the run ends at high or earlier.
        const std::size_t position = value.rfind(run, high - run.size());
        if (position == std::string_view::npos || position < low) return false;
        on_wildcard(k, position + run.size(), high);
        high = position;
    }
    on_wildcard(0, low, high);
    return true;
}

bool component_matches(const UrlPatternComponentPattern& component, std::string_view value) noexcept {
    return match_component(component, value, [](std::size_t, std::size_t, std::size_t) {});
}

// Tests the compiled pattern and not its text, so "*" and "http*" count as special because they
// can match "http".
bool matches_a_special_scheme(const UrlPatternComponentPattern& protocol) noexcept {
    for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (component_matches(protocol, scheme)) return true;
    }
    return false;
}

// Only here does a wildcard get a prefix character. In an opaque pathname '/' is ordinary text.
PatternOptions options_for(Component component, bool special_pathname) {
    return {component == Component::pathname && special_pathname ? std::string_view("/") : std::string_view()};
}

// ---------------------------------------------------------------------------
// Constructor strings ("parse a constructor string").

enum class ParserState : std::uint8_t {
    init,
    protocol,
    // A look-ahead state without a component of its own: it searches for '@' to learn whether a
    // username comes first, then rewinds.
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done,
};

// For init, authority and done there is no component, so change_state stores nothing when it
// leaves them.
std::optional<Component> component_of(ParserState state) noexcept {
    switch (state) {
        case ParserState::protocol: return Component::protocol;
        case ParserState::username: return Component::username;
        case ParserState::password: return Component::password;
        case ParserState::hostname: return Component::hostname;
        case ParserState::port: return Component::port;
        case ParserState::pathname: return Component::pathname;
        case ParserState::search: return Component::search;
        case ParserState::hash: return Component::hash;
        default: return std::nullopt;
    }
}

// Splits a constructor string by walking the lenient tokens with a state machine. component_start_
// marks the first token of the current component; on a delimiter the source text from there up to
// token_index_ is stored. Components that are not reached stay unset, which later means "inherit
// from the base URL" or "*".
class ConstructorStringParser {
public:
    ConstructorStringParser(std::string_view input, std::vector<Token> tokens) : input_(input), tokens_(std::move(tokens)) {}

    Result<UrlPatternInit> run() {
        while (token_index_ < tokens_.size()) {
            // The usual step is one token. rewind and change_state set it to 0, because they have
            // already put token_index_ on the token that the new state must look at.
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::end) {
                // No ':' was found, so the string has no scheme. It starts over as a relative
                // pattern, whose first character decides between hash, search and pathname.
                if (state_ == ParserState::init) {
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(ParserState::hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(ParserState::search, 1);
                    } else {
                        change_state(ParserState::pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == ParserState::authority) {
                    rewind_and_set_state(ParserState::hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                change_state(ParserState::done, 0);
                break;
            }
            if (auto stepped = step(); !stepped) return stepped.error();
            token_index_ += token_increment_;
        }
        // A host without a port means the default port, stored as an empty pattern. Left unset it
        // would become "*" and accept any port.
        if (result_.components[at(Component::hostname)] && !result_.components[at(Component::port)]) {
            result_.components[at(Component::port)] = std::string();
        }
        return std::move(result_);
    }

private:
    Result<void> step() {
        switch (state_) {
            case ParserState::init:
                // The first ':' shows that a scheme is present, so the scan returns to the start
                // and the protocol state finds the same ':' again.
                if (is_non_special_character(token_index_, ':')) rewind_and_set_state(ParserState::protocol);
                break;
            case ParserState::protocol:
                if (is_non_special_character(token_index_, ':')) {
                    // The protocol is compiled early just to learn whether it can match a special
                    // scheme, which decides where the parser goes next and the default pathname.
                    // The result is discarded; compile_processed compiles it again.
                    auto protocol = compile_component(component_string(), {}, Canonicalizer::protocol);
                    if (!protocol) return protocol.error();
                    protocol_matches_special_scheme_ = matches_a_special_scheme(*protocol);
                    ParserState next = ParserState::pathname;
                    int skip = 1;
                    // "://" leads to the authority for any scheme. Without the slashes a special
                    // scheme still has one, as in "https:example.com", while "data\:text" goes
                    // straight to the pathname. Looking past the end is allowed, since safe_token
                    // then returns the end token, which equals no character.
                    if (is_non_special_character(token_index_ + 1, '/') &&
                        is_non_special_character(token_index_ + 2, '/')) {
                        next = ParserState::authority;
                        skip = 3;
                    } else if (protocol_matches_special_scheme_) {
                        next = ParserState::authority;
                    }
                    change_state(next, skip);
                }
                break;
            case ParserState::authority:
                // An '@' before the first '/', '?' or '#' means that a username comes first.
                // Either way the same text is read again from its start.
                if (is_non_special_character(token_index_, '@')) {
                    rewind_and_set_state(ParserState::username);
                } else if (is_non_special_character(token_index_, '/') || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(ParserState::hostname);
                }
                break;
            case ParserState::username:
                // If '@' comes without a ':' before it, the password is never entered and stays
                // unset, so it later becomes "*".
                if (is_non_special_character(token_index_, ':')) {
                    change_state(ParserState::password, 1);
                } else if (is_non_special_character(token_index_, '@')) {
                    change_state(ParserState::hostname, 1);
                }
                break;
            case ParserState::password:
                if (is_non_special_character(token_index_, '@')) change_state(ParserState::hostname, 1);
                break;
            case ParserState::hostname:
                // The depth keeps the ':' inside an IPv6 address from being taken as the start of
                // the port.
                if (is_non_special_character(token_index_, '[')) {
                    ++ipv6_bracket_depth_;
                } else if (is_non_special_character(token_index_, ']')) {
                    --ipv6_bracket_depth_;
                } else if (is_non_special_character(token_index_, ':') && ipv6_bracket_depth_ == 0) {
                    change_state(ParserState::port, 1);
                } else {
                    leave_authority_if_it_ends();
                }
                break;
            case ParserState::port:
                leave_authority_if_it_ends();
                break;
            case ParserState::pathname:
                if (is_search_prefix()) {
                    change_state(ParserState::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(ParserState::hash, 1);
                }
                break;
            case ParserState::search:
                if (is_hash_prefix()) change_state(ParserState::hash, 1);
                break;
            case ParserState::hash:
            case ParserState::done:
                break;
        }
        return success();
    }

    // After the host or the port, '/' starts the pathname, and a search or
    // hash prefix its component.
    void leave_authority_if_it_ends() {
        if (is_non_special_character(token_index_, '/')) {
            // A skip of 0 keeps the '/' as the first character of the pathname, whereas '?' and
            // '#' are skipped and not part of their components.
            change_state(ParserState::pathname, 0);
        } else if (is_search_prefix()) {
            change_state(ParserState::search, 1);
        } else if (is_hash_prefix()) {
            change_state(ParserState::hash, 1);
        }
    }

    const Token& safe_token(std::size_t index) const noexcept {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }

    // An escaped delimiter acts as one too, which is how "data\:text" is split. A '*', '+' or
    // unescaped '?' does not count as a plain character, so '?' needs the extra tests in
    // is_search_prefix.
    bool is_non_special_character(std::size_t index, char value) const noexcept {
        const Token& token = safe_token(index);
        if (token.value != std::string_view(&value, 1)) return false;
        return token.type == TokenType::character || token.type == TokenType::escaped_character ||
               token.type == TokenType::invalid_character;
    }

    bool is_hash_prefix() const noexcept { return is_non_special_character(token_index_, '#'); }

    // A '?' is a modifier, not the start of the search, right after a token
    // that a modifier can follow; of those only '*' is in our token set.
    bool is_search_prefix() const noexcept {
        if (is_non_special_character(token_index_, '?')) return true;
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        return safe_token(token_index_ - 1).type != TokenType::asterisk;
    }

    // Cuts out the source text with its escapes, because it is tokenized again when the component
    // is compiled. At the end token the index is the input size, so the last component reaches to
    // the end.
    std::string component_string() const {
        const std::size_t begin = safe_token(component_start_).index;
        const std::size_t end = tokens_[token_index_].index;
        return std::string(input_.substr(begin, end - begin));
    }

    void rewind() noexcept {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    void rewind_and_set_state(ParserState state) noexcept {
        rewind();
        state_ = state;
    }

    bool has(Component component) const noexcept { return result_.components[at(component)].has_value(); }

    // Stores the component being left, fills in those that were passed over, and then enters the
    // next state. The current token is the delimiter, and skip says how many tokens of it to drop.
    void change_state(ParserState next, std::size_t skip) {
        if (const auto component = component_of(state_)) result_.components[at(*component)] = component_string();
        if (state_ != ParserState::init && next != ParserState::done) {
            const bool before_host = state_ == ParserState::protocol || state_ == ParserState::authority ||
                                     state_ == ParserState::username || state_ == ParserState::password;
            const bool before_path = before_host || state_ == ParserState::hostname || state_ == ParserState::port;
            if (before_host && !has(Component::hostname) &&
                (next == ParserState::port || next == ParserState::pathname || next == ParserState::search ||
                 next == ParserState::hash)) {
                result_.components[at(Component::hostname)] = std::string();
            }
            if (before_path && !has(Component::pathname) && (next == ParserState::search || next == ParserState::hash)) {
                // A URL with a special scheme has at least "/" as its path, so an empty pattern
                // could not match it.
                result_.components[at(Component::pathname)] = protocol_matches_special_scheme_ ? "/" : "";
            }
            if ((before_path || state_ == ParserState::pathname) && !has(Component::search) &&
                next == ParserState::hash) {
                result_.components[at(Component::search)] = std::string();
            }
        }
        state_ = next;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    std::string_view input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    ParserState state_ = ParserState::init;
    // An index into tokens_, not a byte offset.
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    int ipv6_bracket_depth_ = 0;
    bool protocol_matches_special_scheme_ = false;
};

// ---------------------------------------------------------------------------
// URLPatternInit processing ("process a URLPatternInit").

enum class InitType : std::uint8_t { pattern, url };

// Tells whether a pathname stands on its own or must be resolved against the base path. In a
// pattern the slash may also follow a backslash or a brace, so "\/x" is absolute there but not in
// URL input.
bool is_absolute_pathname(std::string_view input, InitType type) noexcept {
    if (input.empty()) return false;
    if (input.front() == '/') return true;
    if (type == InitType::url || input.size() < 2) return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Applies the base URL and tidies the given components. In pattern mode the values stay pattern
// text, to be canonicalised part by part during compilation; in URL mode they are canonicalised
// here as whole values.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
    UrlPatternInit result;
    // URL input has no wildcards, so a missing component is empty. url_pattern_exec depends on
    // this when it reads each component without a check. In pattern mode unset values remain and
    // become "*" later.
    if (type == InitType::url) {
        for (auto& component : result.components) component = std::string();
    }
    const auto given = [&](Component c) { return init.components[at(c)].has_value(); };
    const auto set = [&](Component c, std::string value) { result.components[at(c)] = std::move(value); };
    // Text from the base URL is literal, so in pattern mode its special characters are escaped.
    const auto from_base = [&](std::string_view value) {
        return type == InitType::pattern ? escape_pattern_text(value) : std::string(value);
    };

    std::optional<Url> base;
    if (init.base_url) {
        auto parsed = parse_url(*init.base_url);
        if (!parsed) return invalid("base URL does not parse");
        base = std::move(*parsed);
        // Each flag means that this component or an earlier one was given, and a component is
        // inherited only while its flag is false. With just a pathname given, protocol, hostname
        // and port come from the base, but search and hash do not.
        const bool protocol = given(Component::protocol);
        const bool host = protocol || given(Component::hostname);
        const bool port = host || given(Component::port);
        if (!protocol) set(Component::protocol, from_base(base->scheme()));
        // Credentials are not inherited in pattern mode. They stay unset there and match anything.
        if (type != InitType::pattern && !port && !given(Component::username)) {
            set(Component::username, from_base(base->username()));
        }
        if (type != InitType::pattern && !port && !given(Component::username) && !given(Component::password)) {
            set(Component::password, from_base(base->password()));
        }
        if (!host) set(Component::hostname, from_base(base->host()));
        if (!port) set(Component::port, base->port() ? std::to_string(*base->port()) : std::string());
        const bool path = port || given(Component::pathname);
        const bool search = path || given(Component::search);
        const bool hash = search || given(Component::hash);
        if (!path) set(Component::pathname, from_base(base->path()));
        if (!search) set(Component::search, from_base(base->query().value_or("")));
        if (!hash) set(Component::hash, from_base(base->fragment().value_or("")));
    }

    const auto canonical = [&](Component c, Canonicalizer kind, std::string_view value) -> Result<void> {
        if (type == InitType::pattern) {
            set(c, std::string(value));
            return success();
        }
        auto canonicalized = canonicalize(kind, value);
        if (!canonicalized) return canonicalized.error();
        set(c, std::move(*canonicalized));
        return success();
    };

    if (given(Component::protocol)) {
        std::string_view protocol = *init.components[at(Component::protocol)];
        // Accepts "https:" as well as "https" by dropping one trailing colon.
        if (protocol.ends_with(':')) protocol.remove_suffix(1);
        if (auto done = canonical(Component::protocol, Canonicalizer::protocol, protocol); !done) return done.error();
    }
    for (const Component c : {Component::username, Component::password}) {
        if (!given(c)) continue;
        if (auto done = canonical(c, Canonicalizer::userinfo, *init.components[at(c)]); !done) return done.error();
    }
    if (given(Component::hostname)) {
        if (auto done = canonical(Component::hostname, Canonicalizer::hostname, *init.components[at(Component::hostname)]);
            !done) {
            return done.error();
        }
    }
    // Read from result and not from init, so that an inherited scheme counts. It therefore has to
    // follow the base URL and protocol steps, and the port and pathname below depend on it.
    const std::string protocol = result.components[at(Component::protocol)].value_or("");
    if (given(Component::port)) {
        const std::string& port = *init.components[at(Component::port)];
        // Pattern mode leaves the default port to compile_processed, which sees the final protocol
        // and port.
        if (type == InitType::pattern) {
            set(Component::port, port);
        } else {
            auto canonicalized = canonicalize_port(port, protocol);
            if (!canonicalized) return canonicalized.error();
            set(Component::port, std::move(*canonicalized));
        }
    }
    if (given(Component::pathname)) {
        std::string pathname = *init.components[at(Component::pathname)];
        // A relative pathname replaces what follows the last '/' of the base path: base "/a/b"
        // with "c" gives "/a/c". An opaque base path has no such directory part and is left out.
        if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = from_base(base->path());
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        // An empty protocol is treated as special, so URL input without a scheme gets the ordinary
        // path handling.
        const bool special = protocol.empty() || is_special(scheme_type(protocol));
        const Canonicalizer kind = special ? Canonicalizer::pathname : Canonicalizer::opaque_pathname;
        if (auto done = canonical(Component::pathname, kind, pathname); !done) return done.error();
    }
    if (given(Component::search)) {
        std::string_view search = *init.components[at(Component::search)];
        // One leading '?' is dropped, so "?q=1" and "q=1" mean the same; the hash treats '#'
        // likewise.
        if (search.starts_with('?')) search.remove_prefix(1);
        if (auto done = canonical(Component::search, Canonicalizer::search, search); !done) return done.error();
    }
    if (given(Component::hash)) {
        std::string_view hash = *init.components[at(Component::hash)];
        if (hash.starts_with('#')) hash.remove_prefix(1);
        if (auto done = canonical(Component::hash, Canonicalizer::hash, hash); !done) return done.error();
    }
    return result;
}

// Recognises a bracket at the start, also after a backslash or a brace, before the pattern is
// tokenized.
bool hostname_pattern_is_ipv6(std::string_view pattern) noexcept {
    if (pattern.size() < 2) return false;
    return pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[');
}

// Pattern text reaches us as bytes; the standard works on scalar values.
UrlPatternInit as_scalar_values(const UrlPatternInit& init) {
    UrlPatternInit clean;
    for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
        if (init.components[i]) clean.components[i] = utf8_decode_without_bom(*init.components[i]);
    }
    if (init.base_url) clean.base_url = utf8_decode_without_bom(*init.base_url);
    return clean;
}

// Compiles the components in a fixed order and returns the first error. The protocol must come
// before the pathname, whose rules depend on the compiled protocol.
Result<UrlPattern> compile_processed(UrlPatternInit processed) {
    for (auto& component : processed.components) {
        // This is where a component that nobody set gets its meaning: it matches any value.
        if (!component) component = "*";
    }
    const std::string& protocol = *processed.components[at(Component::protocol)];
    std::string& port = *processed.components[at(Component::port)];
    // For protocol "https" and port "443" the port pattern becomes empty, because a parsed URL
    // reports no port when it is the default one. The texts are compared as written, and this has
    // to happen before the port is compiled.
    if (const auto default_for_scheme = default_port(scheme_type(protocol));
        default_for_scheme && port == std::to_string(*default_for_scheme)) {
        port.clear();
    }

    UrlPattern pattern;
    const auto compile = [&](Component c, Canonicalizer kind, PatternOptions options) -> Result<void> {
        auto compiled = compile_component(*processed.components[at(c)], options, kind);
        if (!compiled) return compiled.error();
        pattern.components[at(c)] = std::move(*compiled);
        return success();
    };
    if (auto done = compile(Component::protocol, Canonicalizer::protocol, {}); !done) return done.error();
    if (auto done = compile(Component::username, Canonicalizer::userinfo, {}); !done) return done.error();
    if (auto done = compile(Component::password, Canonicalizer::userinfo, {}); !done) return done.error();
    const Canonicalizer host_kind = hostname_pattern_is_ipv6(*processed.components[at(Component::hostname)])
                                        ? Canonicalizer::ipv6_hostname
                                        : Canonicalizer::hostname;
    if (auto done = compile(Component::hostname, host_kind, {}); !done) return done.error();
    if (auto done = compile(Component::port, Canonicalizer::port, {}); !done) return done.error();
    // Decides both how the path text is encoded and whether '/' serves as a wildcard prefix, so
    // the two cannot disagree.
    const bool special = matches_a_special_scheme(pattern.components[at(Component::protocol)]);
    const Canonicalizer path_kind = special ? Canonicalizer::pathname : Canonicalizer::opaque_pathname;
    if (auto done = compile(Component::pathname, path_kind, options_for(Component::pathname, special)); !done) {
        return done.error();
    }
    if (auto done = compile(Component::search, Canonicalizer::search, {}); !done) return done.error();
    if (auto done = compile(Component::hash, Canonicalizer::hash, {}); !done) return done.error();
    return pattern;
}

// The array is filled by position, so this order must agree with the enumerator numbers used by
// at(). The port is left empty because the URL holds it as a number; callers add it as text. The
// values are views, so the URL must outlive them.
std::array<std::string_view, kUrlPatternComponentCount> components_of(const Url& url) noexcept {
    return {url.scheme(), url.username(),       url.password(),       url.host(),
            {},           url.path(),           url.query().value_or(""), url.fragment().value_or("")};
}

std::optional<UrlPatternResult> exec_components(const UrlPattern& pattern,
                                                const std::array<std::string_view, kUrlPatternComponentCount>& values) {
    UrlPatternResult result;
    for (const Component c : kComponents) {
        const UrlPatternComponentPattern& component = pattern.components[at(c)];
        UrlPatternComponentResult& out = result.components[at(c)];
        const std::string_view value = values[at(c)];
        out.input = std::string(value);
        // One slot per wildcard, made before matching because the slots are filled from the last
        // to the first.
        out.groups.resize(component.fixed_runs.size() - 1);
        const bool matched = match_component(component, value, [&](std::size_t index, std::size_t begin, std::size_t end) {
            out.groups[index] = std::string(value.substr(begin, end - begin));
        });
        // One failed component drops the whole result, including groups collected so far.
        if (!matched) return std::nullopt;
    }
    return result;
}

}  // namespace

Result<UrlPattern> compile_url_pattern(std::string_view constructor_string, std::optional<std::string_view> base_url) {
    // The decoded copy must be a local that lives through the parsing, since both the tokens and
    // the parser view it.
    const std::string input = utf8_decode_without_bom(constructor_string);
    auto tokens = Tokenizer(input, TokenizePolicy::lenient).run();
    if (!tokens) return tokens.error();
    auto init = ConstructorStringParser(input, std::move(*tokens)).run();
    if (!init) return init.error();
    if (base_url) {
        init->base_url = utf8_decode_without_bom(*base_url);
    } else if (!init->components[at(Component::protocol)]) {
        return invalid("a pattern without a scheme needs a base URL");
    }
    auto processed = process_init(*init, InitType::pattern);
    if (!processed) return processed.error();
    return compile_processed(std::move(*processed));
}

// The components are already separate, so the constructor string parser is not needed and the text
// is decoded here instead.
Result<UrlPattern> compile_url_pattern(const UrlPatternInit& init) {
    auto processed = process_init(as_scalar_values(init), InitType::pattern);
    if (!processed) return processed.error();
    return compile_processed(std::move(*processed));
}

const UrlPatternComponentPattern& url_pattern_component(const UrlPattern& pattern, UrlPatternComponent component) noexcept {
    return pattern.components[at(component)];
}

// Gives the same yes or no as url_pattern_exec but records no groups. The port is checked last,
// after its text has been written into a local buffer.
bool url_pattern_matches(const UrlPattern& pattern, const Url& url) noexcept {
    const auto values = components_of(url);
    for (const Component c : kComponents) {
        if (c == Component::port) continue;
        if (!component_matches(pattern.components[at(c)], values[at(c)])) return false;
    }
    // The port as text without a std::string: at most five digits.
    std::array<char, 8> digits{};
    std::string_view port;
    // Without a port the text stays empty, which matches an empty port pattern or "*".
    if (const auto number = url.port()) {
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), *number);
        port = std::string_view(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
    }
    return component_matches(pattern.components[at(Component::port)], port);
}

std::optional<UrlPatternResult> url_pattern_exec(const UrlPattern& pattern, const Url& url) {
    auto values = components_of(url);
    // A named string, because values keeps just a view of it until exec_components has copied the
    // text.
    const std::string port = url.port() ? std::to_string(*url.port()) : std::string();
    values[at(Component::port)] = port;
    return exec_components(pattern, values);
}

// Matches a set of components as if they were a URL. Input that cannot be canonicalised, such as a
// port above 65535, counts as no match and is not reported as an error.
std::optional<UrlPatternResult> url_pattern_exec(const UrlPattern& pattern, const UrlPatternInit& input) {
    auto processed = process_init(as_scalar_values(input), InitType::url);
    if (!processed) return std::nullopt;
    std::array<std::string_view, kUrlPatternComponentCount> values;
    // The views point into processed, which lives until the return; the result holds its own
    // copies.
    for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) values[i] = *processed->components[i];
    return exec_components(pattern, values);
}

}  // namespace vanto::web
