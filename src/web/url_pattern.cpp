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

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType : std::uint8_t { character, escaped_character, other_modifier, asterisk, invalid_character, end };
// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy : std::uint8_t { strict, lenient };

// https://urlpattern.spec.whatwg.org/#token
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

// https://urlpattern.spec.whatwg.org/#tokenize
class Tokenizer {
public:
    // 1. Let tokenizer be a new tokenizer.
    // 2. Set tokenizer's input to input.
    // 3. Set tokenizer's policy to policy.
    Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    // On success the list ends with an end token whose index is the input size. Both parsers count
    // on it to notice the end and to cut out the last component. "a*" gives a character at 0, an
    // asterisk at 1 and the end at 2.
    Result<std::vector<Token>> run() {
        // 4. While tokenizer's index is less than tokenizer's input's code
        //    point length:
        while (index_ < input_.size()) {
            // 4.1. Run seek and get the next code point given tokenizer and
            //      tokenizer's index.
            const char c = input_[index_];
            const std::size_t next = index_ + code_point_length(input_, index_);
            // 4.2. If tokenizer's code point is U+002A (*): run add a token
            //      with default position and length given tokenizer and
            //      "asterisk"; continue.
            if (c == '*') {
                add(TokenType::asterisk, next, index_);
            // 4.3. If tokenizer's code point is U+002B (+) or U+003F (?): run
            //      add a token with default position and length given
            //      tokenizer and "other-modifier"; continue.
            } else if (c == '+' || c == '?') {
                add(TokenType::other_modifier, next, index_);
            // 4.4. If tokenizer's code point is U+005C (\):
            } else if (c == '\\') {
                // 4.4.1. If tokenizer's index is equal to tokenizer's input's
                //        code point length − 1: run process a tokenizing error
                //        given tokenizer, tokenizer's next index, and
                //        tokenizer's index; continue.
                if (next >= input_.size()) {
                    if (auto handled = tokenizing_error(next, index_, "a pattern ends with '\\'"); !handled) {
                        return handled.error();
                    }
                    continue;
                }
                // 4.4.2. Let escaped index be tokenizer's next index.
                // 4.4.3. Run get the next code point given tokenizer.
                // 4.4.4. Run add a token with default length given tokenizer,
                //        "escaped-char", tokenizer's next index, and escaped
                //        index.
                const std::size_t escaped_end = next + code_point_length(input_, next);
                tokens_.push_back({TokenType::escaped_character, index_, input_.substr(next, escaped_end - next)});
                index_ = escaped_end;
            // 4.5. and 4.6.: U+007B ({) is "open", U+007D (}) is "close".
            } else if (c == '{' || c == '}') {
                return unsupported("group braces '{' '}'");
            // 4.7. If tokenizer's code point is U+003A (:): a name follows
            //      when the next code point is a valid name code point.
            } else if (c == ':') {
                // A name start after ':' is refused under both policies. "localhost:8080" passes
                // this test, since a digit cannot start a name, but "data:text" does not and has
                // to be written "data\:text". A byte from 0x80 up counts as a possible name start
                // without decoding it.
                if (next < input_.size() &&
                    (is_ascii_name_start(input_[next]) || static_cast<unsigned char>(input_[next]) >= 0x80)) {
                    return unsupported("named groups (':name')");
                }
                // 4.7.4. If name position is less than or equal to name start:
                //        run process a tokenizing error given tokenizer, name
                //        start, and tokenizer's index; continue.
                if (auto handled = tokenizing_error(next, index_, "':' is neither a group name nor escaped"); !handled) {
                    return handled.error();
                }
            // 4.8. If tokenizer's code point is U+0028 ((): a regexp group.
            } else if (c == '(') {
                // A false result means that scan_regexp has already recorded the stray '(' and
                // moved index_ behind it, so nothing is left to do here.
                auto scanned = scan_regexp(next);
                if (!scanned) return scanned.error();
                if (*scanned) return unsupported("regular expression groups '(...)'");
            // 4.9. Run add a token with default position and length given
            //      tokenizer and "char".
            } else {
                add(TokenType::character, next, index_);
            }
        }
        // 5. Run add a token with default length given tokenizer, "end",
        //    tokenizer's index, and tokenizer's index.
        tokens_.push_back({TokenType::end, index_, {}});
        // 6. Return tokenizer's token list.
        return std::move(tokens_);
    }

private:
    // https://urlpattern.spec.whatwg.org/#add-a-token (and its forms with a
    // default position and length): a token of `type` whose value runs from
    // `value_position` to `next`; the tokenizer's index moves on to `next`.
    void add(TokenType type, std::size_t next, std::size_t value_position) {
        tokens_.push_back({type, index_, input_.substr(value_position, next - value_position)});
        index_ = next;
    }

    // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
    Result<void> tokenizing_error(std::size_t next, std::size_t value_position, std::string_view why) {
        // 1. If tokenizer's policy is "strict", then throw a TypeError.
        if (policy_ == TokenizePolicy::strict) {
            return invalid(std::string(why) + " at byte " + std::to_string(value_position));
        }
        // 2. Assert: tokenizer's policy is "lenient".
        // 3. Run add a token with default length given tokenizer,
        //    "invalid-char", next position, and value position.
        add(TokenType::invalid_character, next, value_position);
        return success();
    }

    // The regexp scan of the standard, to tell a well-formed group (outside
    // our subset) from a stray '(' (a tokenizing error). Returns whether a
    // well-formed group starts here; after a stray '(' tokenizing goes on.
    // https://urlpattern.spec.whatwg.org/#tokenize, step 4.8
    Result<bool> scan_regexp(std::size_t start) {
        const std::size_t open = index_;
        // 4.8.2. Let regexp position be tokenizer's next index.
        // 4.8.3. Let regexp start be regexp position.
        std::size_t position = start;
        // 4.8.1. Let depth be 1.
        int depth = 1;
        // 4.8.4. Let error be false.
        bool error = false;
        // 4.8.5. While regexp position is less than tokenizer's input's code
        //        point length:
        while (position < input_.size()) {
            const char c = input_[position];
            // 4.8.5.2. If the result of running is ASCII given tokenizer's
            //          code point is false: a tokenizing error; break.
            // 4.8.5.3. If regexp position equals regexp start and tokenizer's
            //          code point is U+003F (?): a tokenizing error; break.
            if (static_cast<unsigned char>(c) >= 0x80 || (position == start && c == '?')) {
                error = true;
                break;
            }
            // 4.8.5.4. If tokenizer's code point is U+005C (\): at the last
            //          code point, or before a non-ASCII one, a tokenizing
            //          error and break; otherwise set regexp position past the
            //          escaped code point and continue.
            if (c == '\\') {
                if (position + 1 >= input_.size() || static_cast<unsigned char>(input_[position + 1]) >= 0x80) {
                    error = true;
                    break;
                }
                position += 2;
                continue;
            }
            // 4.8.5.5. If tokenizer's code point is U+0029 ()): decrement depth
            //          by 1; if depth is 0, set regexp position to tokenizer's
            //          next index and break.
            if (c == ')') {
                if (--depth == 0) {
                    ++position;
                    break;
                }
            // 4.8.5.6. Otherwise if tokenizer's code point is U+0028 (():
            //          increment depth by 1; unless a U+003F (?) follows, a
            //          tokenizing error and break.
            } else if (c == '(') {
                ++depth;
                // A nested '(' has to be followed by '?', as in "(a(?:b))". A plain capturing
                // group inside the group makes the whole a stray '('.
                if (position + 1 >= input_.size() || input_[position + 1] != '?') {
                    error = true;
                    break;
                }
            }
            // 4.8.5.7. Set regexp position to tokenizer's next index.
            ++position;
        }
        // 4.8.6. If error is true, continue.
        // 4.8.7. If depth is not zero: a tokenizing error; continue.
        // 4.8.8. Let regexp length be regexp position − regexp start − 1.
        // 4.8.9. If regexp length is zero: a tokenizing error; continue.
        // 4.8.10. Run add a token given tokenizer, "regexp", ...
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

// The basic URL parser run with a state override removes tabs and newlines
// (https://url.spec.whatwg.org/#concept-basic-url-parser, steps 2 and 3),
// which every canonicalisation below that runs it does first.

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Result<std::string> canonicalize_protocol(std::string_view value) {
    // 1. If value is the empty string, return value.
    if (value.empty()) return std::string();
    // 2. Let parseResult be the result of running the basic URL parser given
    //    value followed by "://" and a dummy host.
    // 3. If parseResult is failure, then throw a TypeError.
    // 4. Return parseResult's scheme.
    auto parsed = parse_url(std::string(value) + "://dummy.test");
    if (!parsed) return invalid("protocol '" + std::string(value) + "' is not a scheme");
    return std::string(parsed->scheme());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username and
// https://urlpattern.spec.whatwg.org/#canonicalize-a-password: set the
// username (or password) of a dummy URL to value and return it, which
// UTF-8 percent-encodes it with the userinfo percent-encode set
// (https://url.spec.whatwg.org/#set-the-username).
Result<std::string> canonicalize_userinfo(std::string_view value) {
    return percent_encode(value, PercentEncodeSet::userinfo);
}

// The host parser's hostname state with a state override, on a special URL:
// the host ends at '/', '?', '#' or '\', and a ':' outside brackets fails.
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
Result<std::string> canonicalize_hostname(std::string_view value) {
    // 1. If value is the empty string, return value.
    if (value.empty()) return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    // 3. Let parseResult be the result of running basic URL parser given
    //    value with dummyURL as url and hostname state as state override:
    //    https://url.spec.whatwg.org/#host-state, steps 2 and 3, where step
    //    2.2 fails at a ':' outside brackets.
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
    // Host state 3.1: a special URL with an empty buffer fails.
    if (end == 0) return invalid("hostname is empty");
    // What stands from the delimiter on is dropped, so "example.com/x" yields the host
    // "example.com".
    auto host = parse_host(std::string_view(input).substr(0, end), /*is_opaque=*/false);
    // 4. If parseResult is failure, then throw a TypeError.
    if (!host) return invalid("hostname '" + input + "': " + host.error().message);
    // 5. Return dummyURL's host, serialized, or empty string if it is null.
    return std::move(host->serialized);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    // 1. Let result be the empty string.
    std::string out;
    out.reserve(value.size());
    // 2. For each code point in value interpreted as a list of code points:
    for (const char c : value) {
        // 2.1. If all of the following are true: code point is not an ASCII
        //      hex digit; code point is not U+005B ([); code point is not
        //      U+005D (]); code point is not U+003A (:); then throw a TypeError.
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
            return invalid("IPv6 hostname holds a character other than hex digits, ':', '[' and ']'");
        }
        // 2.2. Append the result of running ASCII lowercase given code point
        //      to the end of result.
        out += to_ascii_lower(c);
    }
    // 3. Return result.
    return out;
}

// The port state with a state override: leading digits, what follows them
// ignored; the scheme's default port becomes empty when a scheme is known.
// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
    // 1. If value is the empty string, return value.
    if (value.empty()) return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    // 3. If protocolValue was given, then set dummyURL's scheme to
    //    protocolValue.
    // 4. Let parseResult be the result of running basic URL parser given
    //    value with dummyURL as url and port state as state override
    //    (https://url.spec.whatwg.org/#port-state: with a state override,
    //    the digits end at any other code point).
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
    // 5. If parseResult is failure, then throw a TypeError (port state 3: no
    //    digit at all).
    if (digits == 0) return invalid("port '" + input + "' is not a number");
    // 6. Return dummyURL's port, serialized, or empty string if it is null
    //    (port state 2.1.3: the scheme's default port is null).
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
// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Result<std::string> canonicalize_pathname(std::string_view value) {
    // 1. If value is the empty string, then return value.
    if (value.empty()) return std::string();
    // 2. Let leading slash be true if the first code point in value is
    //    U+002F (/) and otherwise false.
    const bool leading_slash = value.front() == '/';
    // 3. Let modified value be "/-" if leading slash is false and otherwise
    //    the empty string.
    // 4. Append value to the end of modified value.
    // 5. Let dummyURL be the result of creating a dummy URL.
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
    // 6. Run basic URL parser given modified value with dummyURL as url and
    //    path start state as state override.
    auto parsed = parse_url(dummy);
    if (!parsed) return invalid("pathname '" + std::string(value) + "' cannot be a path");
    // 7. Let result be the result of URL path serializing dummyURL.
    const std::string_view path = parsed->path();
    // 8. If leading slash is false, then set result to the code point
    //    substring from 2 to the end of the string within result.
    // 9. Return result.
    return std::string(leading_slash ? path : path.substr(std::min<std::size_t>(2, path.size())));
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname: the
// basic URL parser with opaque path state as state override, which
// percent-encodes with the C0 control percent-encode set.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    const std::string input = without_tabs_and_newlines(value);
    // The opaque-path state ends the path at '?' and '#'; what that means for
    // a pattern's fixed text is not needed here, so it is refused.
    if (input.find_first_of("?#") != std::string::npos) return unsupported("'?' or '#' in an opaque pathname");
    return percent_encode(input, PercentEncodeSet::c0_control);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search: the basic URL
// parser with query state as state override, on a special dummy URL, so the
// special-query percent-encode set.
Result<std::string> canonicalize_search(std::string_view value) {
    return percent_encode(without_tabs_and_newlines(value), PercentEncodeSet::special_query);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash: the basic URL
// parser with fragment state as state override, so the fragment
// percent-encode set.
Result<std::string> canonicalize_hash(std::string_view value) {
    return percent_encode(without_tabs_and_newlines(value), PercentEncodeSet::fragment);
}

// https://urlpattern.spec.whatwg.org/#encoding-callback: the canonicalisation
// a component's fixed text goes through.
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

// https://urlpattern.spec.whatwg.org/#options: of the options only the prefix
// code point matters to the subset (the delimiter code point serves the
// segment wildcards, which the subset does not have).
struct PatternOptions {
    std::string_view prefix;  // the pathname's '/', empty elsewhere
};

// Characters that a pattern string must escape to stand for themselves.
// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
void append_escaped_pattern_text(std::string& out, std::string_view text) {
    // 4. While index is less than input's length:
    for (const char c : text) {
        // 4.3. If c is one of: U+002B (+); U+002A (*); U+003F (?); U+003A (:);
        //      U+007B ({); U+007D (}); U+0028 ((); U+0029 ()); U+005C (\);
        //      then append U+005C (\) to the end of result.
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
        // 4.4. Append c to the end of result.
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

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string, for the tokens
// the subset has (no names, regexps or groups).
class PatternParser {
public:
    // 1. Let parser be a new pattern parser whose encoding callback is
    //    encoding callback.
    // 2. Set parser's token list to the result of running tokenize given
    //    input and "strict" (done by the caller).
    PatternParser(std::vector<Token> tokens, PatternOptions options, Canonicalizer canonicalizer)
        : tokens_(std::move(tokens)), options_(options), canonicalizer_(canonicalizer) {}

    Result<std::vector<UrlPatternPart>> run() {
        // 3. While parser's index is less than parser's token list's size:
        while (index_ < tokens_.size()) {
            // 3.1. Let char token be the result of running try to consume a
            //      token given parser and "char".
            const Token* character = consume(TokenType::character);
            // 3.3. Let regexp or wildcard token be the result of running try
            //      to consume a regexp or wildcard token given parser and name
            //      token.
            // 3.4. If name token is not null or regexp or wildcard token is
            //      not null:
            if (const Token* wildcard = consume(TokenType::asterisk)) {
                // 3.4.1. Let prefix be the empty string.
                // 3.4.2. If char token is not null then set prefix to char
                //        token's value.
                std::string prefix(character ? character->value : std::string_view());
                // 3.4.3. If prefix is not the empty string and not options's
                //        prefix code point: append prefix to the end of
                //        parser's pending fixed value; set prefix to the empty
                //        string.
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_ += prefix;
                    prefix.clear();
                }
                // 3.4.4. Run maybe add a part from the pending fixed value
                //        given parser.
                if (auto added = flush_pending(); !added) return added.error();
                // 3.4.5. Let modifier token be the result of running try to
                //        consume a modifier token given parser. (The subset
                //        has no modifiers.)
                if (peek(TokenType::other_modifier) || peek(TokenType::asterisk)) {
                    return unsupported("a modifier after '*' at byte " + std::to_string(wildcard->index));
                }
                // 3.4.6. Run add a part given parser, prefix, name token, regexp
                //        or wildcard token, the empty string, and modifier
                //        token: a full wildcard, its prefix encoded
                //        (https://urlpattern.spec.whatwg.org/#add-a-part).
                auto encoded_prefix = canonicalize(canonicalizer_, prefix);
                if (!encoded_prefix) return encoded_prefix.error();
                parts_.push_back({UrlPatternPartType::full_wildcard, {}, std::move(*encoded_prefix)});
                // 3.4.7. Continue.
                continue;
            }
            // 3.5. Let fixed token be char token.
            // 3.6. If fixed token is null, then set fixed token to the result
            //      of running try to consume a token given parser and
            //      "escaped-char".
            const Token* fixed = character ? character : consume(TokenType::escaped_character);
            // 3.7. If fixed token is not null: append fixed token's value to
            //      parser's pending fixed value; continue.
            if (fixed) {
                pending_ += fixed->value;
                continue;
            }
            // 3.10. Run maybe add a part from the pending fixed value given
            //       parser.
            if (auto added = flush_pending(); !added) return added.error();
            // 3.11. Run consume a required token given parser and "end".
            if (!consume(TokenType::end)) {
                const Token& stray = tokens_[index_];
                return invalid("unexpected '" + std::string(stray.value) + "' at byte " + std::to_string(stray.index) +
                               "; escape it with '\\'");
            }
        }
        // 4. Return parser's part list.
        return std::move(parts_);
    }

private:
    bool peek(TokenType type) const noexcept { return index_ < tokens_.size() && tokens_[index_].type == type; }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
    const Token* consume(TokenType type) noexcept {
        if (!peek(type)) return nullptr;
        return &tokens_[index_++];
    }

    // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
    Result<void> flush_pending() {
        // 1. If parser's pending fixed value is the empty string, then return.
        if (pending_.empty()) return success();
        // 2. Let encoded value be the result of running parser's encoding
        //    callback given parser's pending fixed value.
        auto encoded = canonicalize(canonicalizer_, pending_);
        if (!encoded) return encoded.error();
        // 3. Set parser's pending fixed value to the empty string.
        pending_.clear();
        // 4. Let part be a new part whose type is "fixed-text", value is
        //    encoded value, and modifier is "none".
        // 5. Append part to parser's part list.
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

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string, for parts
// that are fixed text or a full wildcard without a name, suffix or modifier.
std::string generate_pattern_string(const std::vector<UrlPatternPart>& parts, PatternOptions options) {
    // 1. Let result be the empty string.
    std::string out;
    // 3. For each index of index list:
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // 3.1. Let part be part list[index].
        const UrlPatternPart& part = parts[i];
        // 3.4. If part's type is "fixed-text" then: if part's modifier is
        //      "none", append the result of running escape a pattern string
        //      given part's value to the end of result; continue.
        if (part.type == UrlPatternPartType::fixed_text) {
            append_escaped_pattern_text(out, part.value);
            continue;
        }
        // 3.2. Let previous part be part list[index − 1] if index is greater
        //      than 0, otherwise let it be null.
        const UrlPatternPart* previous = i > 0 ? &parts[i - 1] : nullptr;
        // A wildcard right after fixed text that ends in the prefix character
        // is braced, so that reading the string back does not take that
        // character as the wildcard's prefix.
        // 3.6. Needs grouping (a suffix, or a prefix other than the options'
        //      prefix code point): never so in the subset.
        // 3.8. If all of the following are true: needs grouping is false;
        //      part's prefix is the empty string; previous part is not null;
        //      previous part's type is "fixed-text"; previous part's value's
        //      last code point is options's prefix code point; then set needs
        //      grouping to true.
        const bool needs_grouping = part.prefix.empty() && previous != nullptr &&
                                    previous->type == UrlPatternPartType::fixed_text && !options.prefix.empty() &&
                                    previous->value.ends_with(options.prefix);
        // 3.10. If needs grouping is true, then append "{" to the end of result.
        if (needs_grouping) out += '{';
        // 3.11. Append the result of running escape a pattern string given
        //       part's prefix to the end of result.
        append_escaped_pattern_text(out, part.prefix);
        // 3.15. Otherwise if part's type is "full-wildcard": if custom name is
        //       false and one of the following is true: previous part is null;
        //       previous part's type is "fixed-text"; previous part's modifier
        //       is not "none"; needs grouping is true; part's prefix is not the
        //       empty string; then append "*" to the end of result. Otherwise,
        //       append "(" full wildcard regexp value ")".
        const bool plain_star = previous == nullptr || previous->type == UrlPatternPartType::fixed_text ||
                                needs_grouping || !part.prefix.empty();
        out += plain_star ? "*" : "(.*)";
        // 3.18. If needs grouping is true, then append "}" to the end of result.
        if (needs_grouping) out += '}';
    }
    // 4. Return result.
    return out;
}

// https://urlpattern.spec.whatwg.org/#compile-a-component. In place of the
// regular expression of steps 2 to 6 the component keeps its fixed runs
// between wildcards, which match_component places.
Result<UrlPatternComponentPattern> compile_component(std::string_view input, PatternOptions options,
                                                     Canonicalizer canonicalizer) {
    // 1. Let part list be the result of running parse a pattern string given
    //    input, options, and encoding callback.
    auto tokens = Tokenizer(input, TokenizePolicy::strict).run();
    if (!tokens) return tokens.error();
    auto parts = PatternParser(std::move(*tokens), options, canonicalizer).run();
    if (!parts) return parts.error();

    UrlPatternComponentPattern component;
    component.parts = std::move(*parts);
    // 7. Let pattern string be the result of running generate a pattern
    //    string given part list and options.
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

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool matches_a_special_scheme(const UrlPatternComponentPattern& protocol) noexcept {
    // 1. Let special scheme list be a list populated with all of the special
    //    schemes.
    // 2. For each scheme of special scheme list: if the protocol component's
    //    regular expression matches scheme, then return true.
    // 3. Return false.
    for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (component_matches(protocol, scheme)) return true;
    }
    return false;
}

// https://urlpattern.spec.whatwg.org/#pathname-options: the prefix code point
// "/" for a special scheme's pathname; https://urlpattern.spec.whatwg.org/#default-options
// (no prefix) everywhere else.
PatternOptions options_for(Component component, bool special_pathname) {
    return {component == Component::pathname && special_pathname ? std::string_view("/") : std::string_view()};
}

// ---------------------------------------------------------------------------
// Constructor strings ("parse a constructor string").

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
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

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
class ConstructorStringParser {
public:
    // 1. Let parser be a new constructor string parser whose input is input
    //    and token list is the result of running tokenize given input and
    //    "lenient" (done by the caller).
    ConstructorStringParser(std::string_view input, std::vector<Token> tokens) : input_(input), tokens_(std::move(tokens)) {}

    Result<UrlPatternInit> run() {
        // 2. While parser's token index is less than parser's token list size:
        while (token_index_ < tokens_.size()) {
            // 2.1. Set parser's token increment to 1.
            token_increment_ = 1;
            // 2.2. If parser's token list[parser's token index]'s type is
            //      "end" then:
            if (tokens_[token_index_].type == TokenType::end) {
                // 2.2.1. If parser's state is "init":
                if (state_ == ParserState::init) {
                    // 2.2.1.1. Run rewind given parser.
                    rewind();
                    // 2.2.1.2. If the result of running is a hash prefix given
                    //          parser is true, then run change state given
                    //          parser, "hash" and 1.
                    if (is_hash_prefix()) {
                        change_state(ParserState::hash, 1);
                    // 2.2.1.3. Otherwise if the result of running is a search
                    //          prefix given parser is true: run change state
                    //          given parser, "search" and 1.
                    } else if (is_search_prefix()) {
                        change_state(ParserState::search, 1);
                    // 2.2.1.4. Otherwise: run change state given parser,
                    //          "pathname" and 0.
                    } else {
                        change_state(ParserState::pathname, 0);
                    }
                    // 2.2.1.5. Increment parser's token index by parser's token
                    //          increment.
                    token_index_ += token_increment_;
                    // 2.2.1.6. Continue.
                    continue;
                }
                // 2.2.2. If parser's state is "authority": run rewind and set
                //        state given parser, and "hostname"; increment
                //        parser's token index by parser's token increment;
                //        continue.
                if (state_ == ParserState::authority) {
                    rewind_and_set_state(ParserState::hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                // 2.2.3. Run change state given parser, "done" and 0.
                change_state(ParserState::done, 0);
                // 2.2.4. Break.
                break;
            }
            // 2.3. and 2.4. (groups): the tokenizer refuses '{' and '}' first.
            // 2.5. Switch on parser's state and run the associated steps.
            if (auto stepped = step(); !stepped) return stepped.error();
            // 2.6. Increment parser's token index by parser's token increment.
            token_index_ += token_increment_;
        }
        // 3. If parser's result contains "hostname" and not "port", then set
        //    parser's result["port"] to the empty string.
        if (result_.components[at(Component::hostname)] && !result_.components[at(Component::port)]) {
            result_.components[at(Component::port)] = std::string();
        }
        // 4. Return parser's result.
        return std::move(result_);
    }

private:
    // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string, step 2.5
    Result<void> step() {
        switch (state_) {
            // "init": if the result of running is a protocol suffix given
            // parser is true, run rewind and set state given parser and
            // "protocol".
            case ParserState::init:
                // The first ':' shows that a scheme is present, so the scan returns to the start
                // and the protocol state finds the same ':' again.
                if (is_non_special_character(token_index_, ':')) rewind_and_set_state(ParserState::protocol);
                break;
            // "protocol": if the result of running is a protocol suffix given
            // parser is true:
            case ParserState::protocol:
                if (is_non_special_character(token_index_, ':')) {
                    // 1. Run compute protocol matches a special scheme flag
                    //    given parser.
                    auto protocol = compile_component(component_string(), {}, Canonicalizer::protocol);
                    if (!protocol) return protocol.error();
                    protocol_matches_special_scheme_ = matches_a_special_scheme(*protocol);
                    // 2. Let next state be "pathname".
                    ParserState next = ParserState::pathname;
                    // 3. Let skip be 1.
                    int skip = 1;
                    // 4. If the result of running next is authority slashes
                    //    given parser is true: set next state to "authority";
                    //    set skip to 3.
                    if (is_non_special_character(token_index_ + 1, '/') &&
                        is_non_special_character(token_index_ + 2, '/')) {
                        next = ParserState::authority;
                        skip = 3;
                    // 5. Otherwise if parser's protocol matches a special scheme
                    //    flag is true, then set next state to "authority".
                    } else if (protocol_matches_special_scheme_) {
                        next = ParserState::authority;
                    }
                    // 6. Run change state given parser, next state, and skip.
                    change_state(next, skip);
                }
                break;
            // "authority": 1. If the result of running is an identity
            // terminator given parser is true, then run rewind and set state
            // given parser and "username". 2. Otherwise if any of the
            // following are true: is a pathname start; is a search prefix; is
            // a hash prefix; then run rewind and set state given parser and
            // "hostname".
            case ParserState::authority:
                // An '@' before the first '/', '?' or '#' means that a username comes first.
                // Either way the same text is read again from its start.
                if (is_non_special_character(token_index_, '@')) {
                    rewind_and_set_state(ParserState::username);
                } else if (is_non_special_character(token_index_, '/') || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(ParserState::hostname);
                }
                break;
            // "username": 1. If is a password prefix: run change state given
            // parser, "password", and 1. 2. Otherwise if is an identity
            // terminator: run change state given parser, "hostname", and 1.
            case ParserState::username:
                // If '@' comes without a ':' before it, the password is never entered and stays
                // unset, so it later becomes "*".
                if (is_non_special_character(token_index_, ':')) {
                    change_state(ParserState::password, 1);
                } else if (is_non_special_character(token_index_, '@')) {
                    change_state(ParserState::hostname, 1);
                }
                break;
            // "password": 1. If is an identity terminator: run change state
            // given parser, "hostname", and 1.
            case ParserState::password:
                if (is_non_special_character(token_index_, '@')) change_state(ParserState::hostname, 1);
                break;
            // "hostname": 1. If is an IPv6 open, then increment parser's
            // hostname IPv6 bracket depth by 1. 2. Otherwise if is an IPv6
            // close, then decrement it by 1. 3. Otherwise if is a port prefix
            // and parser's hostname IPv6 bracket depth is zero, then run
            // change state given parser, "port", and 1. 4. to 6.: as "port".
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
            // "pathname": 1. If is a search prefix: run change state given
            // parser, "search", and 1. 2. Otherwise if is a hash prefix: run
            // change state given parser, "hash", and 1.
            case ParserState::pathname:
                if (is_search_prefix()) {
                    change_state(ParserState::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(ParserState::hash, 1);
                }
                break;
            // "search": 1. If is a hash prefix: run change state given parser,
            // "hash", and 1.
            case ParserState::search:
                if (is_hash_prefix()) change_state(ParserState::hash, 1);
                break;
            // "hash": do nothing. "done": never reached.
            case ParserState::hash:
            case ParserState::done:
                break;
        }
        return success();
    }

    // After the host or the port, '/' starts the pathname, and a search or
    // hash prefix its component.
    // Step 2.5, "port": 1. If is a pathname start: run change state given
    // parser, "pathname", and 0. 2. Otherwise if is a search prefix: run
    // change state given parser, "search", and 1. 3. Otherwise if is a hash
    // prefix: run change state given parser, "hash", and 1.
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

    // https://urlpattern.spec.whatwg.org/#get-a-safe-token: past the list, its
    // last token, which is "end".
    const Token& safe_token(std::size_t index) const noexcept {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }

    // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
    bool is_non_special_character(std::size_t index, char value) const noexcept {
        // 1. Let token be the result of running get a safe token given parser
        //    and index.
        const Token& token = safe_token(index);
        // 2. If token's value is not value, then return false.
        if (token.value != std::string_view(&value, 1)) return false;
        // 3. If any of the following are true: token's type is "char";
        //    token's type is "escaped-char"; token's type is "invalid-char";
        //    then return true.
        // 4. Return false.
        return token.type == TokenType::character || token.type == TokenType::escaped_character ||
               token.type == TokenType::invalid_character;
    }

    bool is_hash_prefix() const noexcept { return is_non_special_character(token_index_, '#'); }

    // A '?' is a modifier, not the start of the search, right after a token
    // that a modifier can follow; of those only '*' is in our token set.
    // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
    bool is_search_prefix() const noexcept {
        // 1. If result of running is a non-special pattern char given parser,
        //    parser's token index and "?" is true, then return true.
        if (is_non_special_character(token_index_, '?')) return true;
        // 2. If parser's token list[parser's token index]'s value is not "?",
        //    then return false.
        if (tokens_[token_index_].value != "?") return false;
        // 3. Let previous index be parser's token index − 1.
        // 4. If previous index is less than 0, then return true.
        if (token_index_ == 0) return true;
        // 5. Let previous token be the result of running get a safe token
        //    given parser and previous index.
        // 6. If any of the following are true, then return false: previous
        //    token's type is "name", "regexp", "close" or "asterisk".
        // 7. Return true.
        return safe_token(token_index_ - 1).type != TokenType::asterisk;
    }

    // https://urlpattern.spec.whatwg.org/#make-a-component-string
    std::string component_string() const {
        // 3. Let component start token be the result of running get a safe
        //    token given parser and parser's component start.
        // 4. Let component start input index be component start token's index.
        const std::size_t begin = safe_token(component_start_).index;
        // 2. Let token be parser's token list[parser's token index].
        // 5. Let end index be token's index.
        const std::size_t end = tokens_[token_index_].index;
        // 6. Return the code point substring from component start input index
        //    to end index within parser's input.
        return std::string(input_.substr(begin, end - begin));
    }

    // https://urlpattern.spec.whatwg.org/#rewind
    void rewind() noexcept {
        // 1. Set parser's token index to parser's component start.
        token_index_ = component_start_;
        // 2. Set parser's token increment to 0.
        token_increment_ = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
    void rewind_and_set_state(ParserState state) noexcept {
        rewind();
        state_ = state;
    }

    bool has(Component component) const noexcept { return result_.components[at(component)].has_value(); }

    // https://urlpattern.spec.whatwg.org/#change-state
    void change_state(ParserState next, std::size_t skip) {
        // 1. If parser's state is not "init", not "authority", and not
        //    "done", then set parser's result[parser's state] to the result
        //    of running make a component string given parser.
        if (const auto component = component_of(state_)) result_.components[at(*component)] = component_string();
        // 2. If parser's state is not "init" and new state is not "done", then:
        if (state_ != ParserState::init && next != ParserState::done) {
            const bool before_host = state_ == ParserState::protocol || state_ == ParserState::authority ||
                                     state_ == ParserState::username || state_ == ParserState::password;
            const bool before_path = before_host || state_ == ParserState::hostname || state_ == ParserState::port;
            // 2.1. If parser's state is "protocol", "authority", "username",
            //      or "password"; new state is "port", "pathname", "search",
            //      or "hash"; and parser's result["hostname"] does not exist,
            //      then set parser's result["hostname"] to the empty string.
            if (before_host && !has(Component::hostname) &&
                (next == ParserState::port || next == ParserState::pathname || next == ParserState::search ||
                 next == ParserState::hash)) {
                result_.components[at(Component::hostname)] = std::string();
            }
            // 2.2. If parser's state is "protocol", "authority", "username",
            //      "password", "hostname", or "port"; new state is "search" or
            //      "hash"; and parser's result["pathname"] does not exist,
            //      then: "/" if parser's protocol matches a special scheme flag
            //      is true, otherwise the empty string.
            if (before_path && !has(Component::pathname) && (next == ParserState::search || next == ParserState::hash)) {
                // A URL with a special scheme has at least "/" as its path, so an empty pattern
                // could not match it.
                result_.components[at(Component::pathname)] = protocol_matches_special_scheme_ ? "/" : "";
            }
            // 2.3. If parser's state is "protocol", "authority", "username",
            //      "password", "hostname", "port", or "pathname"; new state is
            //      "hash"; and parser's result["search"] does not exist, then
            //      set parser's result["search"] to the empty string.
            if ((before_path || state_ == ParserState::pathname) && !has(Component::search) &&
                next == ParserState::hash) {
                result_.components[at(Component::search)] = std::string();
            }
        }
        // 3. Set parser's state to new state.
        state_ = next;
        // 4. Increment parser's token index by skip.
        token_index_ += skip;
        // 5. Set parser's component start to parser's token index.
        component_start_ = token_index_;
        // 6. Set parser's token increment to 0.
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

// The type given to https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit.
enum class InitType : std::uint8_t { pattern, url };

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) noexcept {
    // 1. If input is the empty string, then return false.
    if (input.empty()) return false;
    // 2. If input[0] is U+002F (/), then return true.
    if (input.front() == '/') return true;
    // 3. If type is "url", then return false.
    // 4. If input's code point length is less than 2, then return false.
    if (type == InitType::url || input.size() < 2) return false;
    // 5. If input[0] is U+005C (\) and input[1] is U+002F (/), then return true.
    // 6. If input[0] is U+007B ({) and input[1] is U+002F (/), then return true.
    // 7. Return false.
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit, with the
// components' starting values null for a pattern and the empty string for a
// URL, as its two callers pass them.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
    // 1. Let result be the result of creating a new URLPatternInit.
    // 2. to 9. If protocol (username, ..., hash) is not null, set
    //    result["protocol"] (...) to it.
    UrlPatternInit result;
    // URL input has no wildcards, so a missing component is empty. url_pattern_exec depends on
    // this when it reads each component without a check. In pattern mode unset values remain and
    // become "*" later.
    if (type == InitType::url) {
        for (auto& component : result.components) component = std::string();
    }
    const auto given = [&](Component c) { return init.components[at(c)].has_value(); };
    const auto set = [&](Component c, std::string value) { result.components[at(c)] = std::move(value); };
    // https://urlpattern.spec.whatwg.org/#process-a-base-url-string: 1. Assert:
    // input is not null. 2. If type is not "pattern" return input. 3. Return
    // the result of escaping a pattern string given input.
    const auto from_base = [&](std::string_view value) {
        return type == InitType::pattern ? escape_pattern_text(value) : std::string(value);
    };

    // 10. Let baseURL be null.
    std::optional<Url> base;
    // 11. If init["baseURL"] exists:
    if (init.base_url) {
        // 11.1. Set baseURL to the result of running the basic URL parser on
        //       init["baseURL"].
        auto parsed = parse_url(*init.base_url);
        // 11.2. If baseURL is failure, then throw a TypeError.
        if (!parsed) return invalid("base URL does not parse");
        base = std::move(*parsed);
        // Each flag means that this component or an earlier one was given, and a component is
        // inherited only while its flag is false. With just a pathname given, protocol, hostname
        // and port come from the base, but search and hash do not.
        const bool protocol = given(Component::protocol);
        const bool host = protocol || given(Component::hostname);
        const bool port = host || given(Component::port);
        // 11.3. If init["protocol"] does not exist, then set
        //       result["protocol"] to the result of processing a base URL
        //       string given baseURL's scheme and type.
        if (!protocol) set(Component::protocol, from_base(base->scheme()));
        // 11.4. If type is not "pattern" and init contains none of
        //       "protocol", "hostname", "port" and "username", then set
        //       result["username"] to ... baseURL's username.
        if (type != InitType::pattern && !port && !given(Component::username)) {
            set(Component::username, from_base(base->username()));
        }
        // 11.5. If type is not "pattern" and init contains none of
        //       "protocol", "hostname", "port", "username" and "password",
        //       then set result["password"] to ... baseURL's password.
        if (type != InitType::pattern && !port && !given(Component::username) && !given(Component::password)) {
            set(Component::password, from_base(base->password()));
        }
        // 11.6. If init contains neither "protocol" nor "hostname", then set
        //       result["hostname"] to ... baseURL's host (the empty string for
        //       null).
        if (!host) set(Component::hostname, from_base(base->host()));
        // 11.7. If init contains none of "protocol", "hostname", and "port",
        //       then: the empty string if baseURL's port is null, otherwise
        //       baseURL's port, serialized.
        if (!port) set(Component::port, base->port() ? std::to_string(*base->port()) : std::string());
        const bool path = port || given(Component::pathname);
        const bool search = path || given(Component::search);
        const bool hash = search || given(Component::hash);
        // 11.8. If init contains none of "protocol", "hostname", "port", and
        //       "pathname", then set result["pathname"] to ... the result of
        //       URL path serializing baseURL.
        if (!path) set(Component::pathname, from_base(base->path()));
        // 11.9. If init contains none of those and "search", then ...
        //       baseURL's query (the empty string for null).
        if (!search) set(Component::search, from_base(base->query().value_or("")));
        // 11.10. If init contains none of those and "hash", then ...
        //        baseURL's fragment (the empty string for null).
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

    // 12. If init["protocol"] exists, then set result["protocol"] to the
    //     result of process protocol for init given init["protocol"] and type
    //     (https://urlpattern.spec.whatwg.org/#process-protocol-for-init: a
    //     single trailing U+003A (:) removed; for a pattern, the value as it
    //     is; otherwise canonicalized).
    if (given(Component::protocol)) {
        std::string_view protocol = *init.components[at(Component::protocol)];
        // Accepts "https:" as well as "https" by dropping one trailing colon.
        if (protocol.ends_with(':')) protocol.remove_suffix(1);
        if (auto done = canonical(Component::protocol, Canonicalizer::protocol, protocol); !done) return done.error();
    }
    // 13. and 14. If init["username"] (init["password"]) exists, then set
    //     result["username"] (result["password"]) to the result of process
    //     username (password) for init.
    for (const Component c : {Component::username, Component::password}) {
        if (!given(c)) continue;
        if (auto done = canonical(c, Canonicalizer::userinfo, *init.components[at(c)]); !done) return done.error();
    }
    // 15. If init["hostname"] exists, then set result["hostname"] to the
    //     result of process hostname for init given init["hostname"] and type.
    if (given(Component::hostname)) {
        if (auto done = canonical(Component::hostname, Canonicalizer::hostname, *init.components[at(Component::hostname)]);
            !done) {
            return done.error();
        }
    }
    // 16. Let resultProtocolString be result["protocol"] if it exists;
    //     otherwise the empty string.
    const std::string protocol = result.components[at(Component::protocol)].value_or("");
    // 17. If init["port"] exists, then set result["port"] to the result of
    //     process port for init given init["port"], resultProtocolString, and
    //     type.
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
    // 18. If init["pathname"] exists:
    if (given(Component::pathname)) {
        // 18.1. Set result["pathname"] to init["pathname"].
        std::string pathname = *init.components[at(Component::pathname)];
        // 18.2. If the following are all true: baseURL is not null; baseURL
        //       does not have an opaque path; and the result of running is an
        //       absolute pathname given result["pathname"] and type is false;
        //       then:
        if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            // 18.2.1. Let baseURLPath be the result of running process a base
            //         URL string given the result of URL path serializing
            //         baseURL and type.
            const std::string base_path = from_base(base->path());
            // 18.2.2. Let slash index be the index of the last U+002F (/) code
            //         point found in baseURLPath, or null if there is none.
            const std::size_t slash = base_path.rfind('/');
            // 18.2.3. If slash index is not null: the code point substring from
            //         0 to slash index + 1 within baseURLPath, followed by
            //         result["pathname"], is the new result["pathname"].
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        // 18.3. Set result["pathname"] to the result of process pathname for
        //       init given result["pathname"], resultProtocolString, and type
        //       (https://urlpattern.spec.whatwg.org/#process-pathname-for-init:
        //       canonicalize a pathname where protocolValue is a special
        //       scheme or the empty string, otherwise an opaque pathname).
        const bool special = protocol.empty() || is_special(scheme_type(protocol));
        const Canonicalizer kind = special ? Canonicalizer::pathname : Canonicalizer::opaque_pathname;
        if (auto done = canonical(Component::pathname, kind, pathname); !done) return done.error();
    }
    // 19. If init["search"] exists then set result["search"] to the result of
    //     process search for init (a single leading U+003F (?) removed).
    if (given(Component::search)) {
        std::string_view search = *init.components[at(Component::search)];
        // One leading '?' is dropped, so "?q=1" and "q=1" mean the same; the hash treats '#'
        // likewise.
        if (search.starts_with('?')) search.remove_prefix(1);
        if (auto done = canonical(Component::search, Canonicalizer::search, search); !done) return done.error();
    }
    // 20. If init["hash"] exists then set result["hash"] to the result of
    //     process hash for init (a single leading U+0023 (#) removed).
    if (given(Component::hash)) {
        std::string_view hash = *init.components[at(Component::hash)];
        if (hash.starts_with('#')) hash.remove_prefix(1);
        if (auto done = canonical(Component::hash, Canonicalizer::hash, hash); !done) return done.error();
    }
    // 21. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6(std::string_view pattern) noexcept {
    // 1. If input's code point length is less than 2, then return false.
    // 3. If input code points[0] is U+005B ([), then return true.
    // 4. If input code points[0] is U+007B ({) and input code points[1] is
    //    U+005B ([), then return true.
    // 5. If input code points[0] is U+005C (\) and input code points[1] is
    //    U+005B ([), then return true.
    // 6. Return false.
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

// https://urlpattern.spec.whatwg.org/#url-pattern-create, from the processed
// init on.
Result<UrlPattern> compile_processed(UrlPatternInit processed) {
    // For each componentName of « "protocol", "username", "password",
    // "hostname", "port", "pathname", "search", "hash" »: if
    // processedInit[componentName] does not exist, then set it to "*".
    for (auto& component : processed.components) {
        // This is where a component that nobody set gets its meaning: it matches any value.
        if (!component) component = "*";
    }
    // If processedInit["protocol"] is a special scheme and
    // processedInit["port"] is a string which represents its corresponding
    // default port in radix-10 using ASCII digits then set
    // processedInit["port"] to the empty string.
    const std::string& protocol = *processed.components[at(Component::protocol)];
    std::string& port = *processed.components[at(Component::port)];
    // For protocol "https" and port "443" the port pattern becomes empty, because a parsed URL
    // reports no port when it is the default one. The texts are compared as written, and this has
    // to happen before the port is compiled.
    if (const auto default_for_scheme = default_port(scheme_type(protocol));
        default_for_scheme && port == std::to_string(*default_for_scheme)) {
        port.clear();
    }

    // Let urlPattern be a new URL pattern; each component is the result of
    // compiling a component given its processedInit value, its encoding
    // callback, and its options.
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
    // The hostname: canonicalize an IPv6 hostname if the result of running
    // hostname pattern is an IPv6 address given processedInit["hostname"] is
    // true, otherwise canonicalize a hostname.
    const Canonicalizer host_kind = hostname_pattern_is_ipv6(*processed.components[at(Component::hostname)])
                                        ? Canonicalizer::ipv6_hostname
                                        : Canonicalizer::hostname;
    if (auto done = compile(Component::hostname, host_kind, {}); !done) return done.error();
    if (auto done = compile(Component::port, Canonicalizer::port, {}); !done) return done.error();
    // If the result of running protocol component matches a special scheme
    // given urlPattern's protocol component is true, the pathname is compiled
    // with canonicalize a pathname and the pathname options; otherwise with
    // canonicalize an opaque pathname and the default options.
    const bool special = matches_a_special_scheme(pattern.components[at(Component::protocol)]);
    const Canonicalizer path_kind = special ? Canonicalizer::pathname : Canonicalizer::opaque_pathname;
    if (auto done = compile(Component::pathname, path_kind, options_for(Component::pathname, special)); !done) {
        return done.error();
    }
    if (auto done = compile(Component::search, Canonicalizer::search, {}); !done) return done.error();
    if (auto done = compile(Component::hash, Canonicalizer::hash, {}); !done) return done.error();
    return pattern;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, step 12: a URL's
// scheme, username, password, host (serialized), port (filled in by the
// caller), path (serialized), query and fragment (the empty string for null).
std::array<std::string_view, kUrlPatternComponentCount> components_of(const Url& url) noexcept {
    return {url.scheme(), url.username(),       url.password(),       url.host(),
            {},           url.path(),           url.query().value_or(""), url.fragment().value_or("")};
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, steps 13 on: each
// component's value against its pattern, null when any fails, otherwise each
// component's input and groups
// (https://urlpattern.spec.whatwg.org/#create-a-component-match-result).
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

// https://urlpattern.spec.whatwg.org/#url-pattern-create, input a string.
Result<UrlPattern> compile_url_pattern(std::string_view constructor_string, std::optional<std::string_view> base_url) {
    // The decoded copy must be a local that lives through the parsing, since both the tokens and
    // the parser view it.
    const std::string input = utf8_decode_without_bom(constructor_string);
    // 2.1. Set init to the result of running parse a constructor string given
    //      input.
    auto tokens = Tokenizer(input, TokenizePolicy::lenient).run();
    if (!tokens) return tokens.error();
    auto init = ConstructorStringParser(input, std::move(*tokens)).run();
    if (!init) return init.error();
    // 2.3. If baseURL is not null, set init["baseURL"] to baseURL.
    if (base_url) {
        init->base_url = utf8_decode_without_bom(*base_url);
    // 2.2. If baseURL is null and init["protocol"] does not exist, then throw
    //      a TypeError.
    } else if (!init->components[at(Component::protocol)]) {
        return invalid("a pattern without a scheme needs a base URL");
    }
    // 4. Let processedInit be the result of process a URLPatternInit given
    //    init, "pattern", and null for every component.
    auto processed = process_init(*init, InitType::pattern);
    if (!processed) return processed.error();
    return compile_processed(std::move(*processed));
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create, input a
// URLPatternInit (step 3: init is input).
Result<UrlPattern> compile_url_pattern(const UrlPatternInit& init) {
    auto processed = process_init(as_scalar_values(init), InitType::pattern);
    if (!processed) return processed.error();
    return compile_processed(std::move(*processed));
}

const UrlPatternComponentPattern& url_pattern_component(const UrlPattern& pattern, UrlPatternComponent component) noexcept {
    return pattern.components[at(component)];
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, input a URL, asking
// only whether the result is null.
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

// https://urlpattern.spec.whatwg.org/#url-pattern-match, input a
// URLPatternInit:
// 11.2. Let applyResult be the result of process a URLPatternInit given
//       input, "url", and the empty string for every component. If this
//       throws an exception, catch it, and return null.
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
