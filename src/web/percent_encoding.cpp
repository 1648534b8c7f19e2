#include "web/percent_encoding.h"

#include <array>

#include "web/url_ascii.h"

namespace vanto::web {
namespace {

// One bit per set for every byte, computed at compile time.
using SetMask = std::uint8_t;

// The enumerator's value is the bit position, so the eight sets fill the mask exactly; the bit of
// a ninth would be lost in the cast.
constexpr SetMask bit(PercentEncodeSet set) { return static_cast<SetMask>(1u << static_cast<unsigned>(set)); }

constexpr std::array<SetMask, 256> make_membership_table() {
    std::array<SetMask, 256> table{};
    auto add = [&table](SetMask sets, unsigned char byte) { table[byte] |= sets; };

    constexpr SetMask from_c0 = 0xFF;  // every set contains the C0 control set
    // Each mask covers the named set and the sets after it in the enumeration, so these masks
    // depend on the enumerators' meaning, not just their number. '#', added with from_query,
    // reaches every set except c0_control and fragment.
    constexpr SetMask from_fragment = from_c0 & ~bit(PercentEncodeSet::c0_control);
    constexpr SetMask from_query = from_fragment & ~bit(PercentEncodeSet::fragment);
    constexpr SetMask from_path = bit(PercentEncodeSet::path) | bit(PercentEncodeSet::userinfo) |
                                  bit(PercentEncodeSet::component) |
                                  bit(PercentEncodeSet::form_urlencoded);
    constexpr SetMask from_userinfo = from_path & ~bit(PercentEncodeSet::path);
    constexpr SetMask from_component = from_userinfo & ~bit(PercentEncodeSet::userinfo);
    constexpr SetMask form_only = bit(PercentEncodeSet::form_urlencoded);

    // https://url.spec.whatwg.org/#c0-control-percent-encode-set
    // The C0 controls and all code points greater than U+007E (~); as bytes
    // of UTF-8, 0x00 to 0x1F and 0x7F to 0xFF.
    for (unsigned byte = 0; byte < 0x20; ++byte) add(from_c0, static_cast<unsigned char>(byte));
    for (unsigned byte = 0x7F; byte < 0x100; ++byte) add(from_c0, static_cast<unsigned char>(byte));

    // https://url.spec.whatwg.org/#fragment-percent-encode-set
    // The C0 control percent-encode set and U+0020 SPACE, U+0022 ("),
    // U+003C (<), U+003E (>), and U+0060 (`).
    // https://url.spec.whatwg.org/#query-percent-encode-set
    // The C0 control percent-encode set and U+0020 SPACE, U+0022 ("),
    // U+0023 (#), U+003C (<), and U+003E (>): all of the fragment set but '`'.
    // Everything from path on contains both.
    for (unsigned char byte : {' ', '"', '<', '>'}) add(from_fragment, byte);
    add(bit(PercentEncodeSet::fragment) | from_path, '`');
    add(from_query, '#');
    // https://url.spec.whatwg.org/#special-query-percent-encode-set
    // The query percent-encode set and U+0027 (').
    add(bit(PercentEncodeSet::special_query), '\'');

    // https://url.spec.whatwg.org/#path-percent-encode-set
    // The query percent-encode set and U+003F (?), U+005E (^), U+0060 (`),
    // U+007B ({), and U+007D (}).
    for (unsigned char byte : {'?', '^', '{', '}'}) add(from_path, byte);
    // https://url.spec.whatwg.org/#userinfo-percent-encode-set
    // The path percent-encode set and U+002F (/), U+003A (:), U+003B (;),
    // U+003D (=), U+0040 (@), U+005B ([) to U+005E (^), inclusive, and
    // U+007C (|).
    for (unsigned char byte : {'/', ':', ';', '=', '@', '[', '\\', ']', '|'}) add(from_userinfo, byte);
    // https://url.spec.whatwg.org/#component-percent-encode-set
    // The userinfo percent-encode set and U+0024 ($) to U+0026 (&),
    // inclusive, U+002B (+), and U+002C (,).
    for (unsigned char byte : {'$', '%', '&', '+', ','}) add(from_component, byte);
    // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
    // The component percent-encode set and U+0021 (!), U+0027 (') to
    // U+0029 RIGHT PARENTHESIS, inclusive, and U+007E (~).
    for (unsigned char byte : {'!', '\'', '(', ')', '~'}) add(form_only, byte);
    return table;
}

constexpr std::array<SetMask, 256> membership = make_membership_table();

constexpr char upper_hex[] = "0123456789ABCDEF";

}  // namespace

bool in_percent_encode_set(PercentEncodeSet set, unsigned char byte) noexcept {
    return (membership[byte] & bit(set)) != 0;
}

std::size_t find_first_to_percent_encode(std::string_view input, PercentEncodeSet set) noexcept {
    const SetMask mask = bit(set);
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (membership[static_cast<unsigned char>(input[i])] & mask) return i;
    }
    return std::string_view::npos;
}

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding, with
// UTF-8 as the encoding (https://url.spec.whatwg.org/#string-utf-8-percent-encode)
// and spaceAsPlus false: the input already is its UTF-8 encoding, and UTF-8
// encodes every scalar value, so step 5.4 never applies.
void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set) {
    const SetMask mask = bit(set);
    std::size_t clean_begin = 0;
    // 5.3. For each byte of encodeOutput converted to a byte sequence:
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        // 5.3.2. Let isomorph be a code point whose value is byte's value.
        // 5.3.4. If isomorph is not in percentEncodeSet, then append isomorph
        //        to output.
        if (!(membership[byte] & mask)) continue;
        // For "a b" with the query set, i = 1 flushes "a", writes "%20" and moves clean_begin to
        // 2; the append after the loop adds "b".
        out.append(input.substr(clean_begin, i - clean_begin));
        // 5.3.5. Otherwise, percent-encode byte and append the result to output.
        // https://url.spec.whatwg.org/#percent-encode: a string consisting of
        // U+0025 (%), followed by two ASCII upper hex digits representing byte.
        const char escape[3] = {'%', upper_hex[byte >> 4], upper_hex[byte & 0xF]};
        out.append(escape, 3);
        clean_begin = i + 1;
    }
    out.append(input.substr(clean_begin));
}

std::string percent_encode(std::string_view input, PercentEncodeSet set) {
    std::string out;
    out.reserve(input.size());
    append_percent_encoded(out, input, set);
    return out;
}

// https://url.spec.whatwg.org/#percent-decode
void append_percent_decoded(std::string& out, std::string_view input) {
    // 1. Let output be an empty byte sequence.
    std::size_t clean_begin = 0;
    // 2. For each byte byte in input:
    for (std::size_t i = 0; i < input.size(); ++i) {
        // 2.1. If byte is not 0x25 (%), then append byte to output.
        // 2.2. Otherwise, if byte is 0x25 (%) and the next two bytes after
        //      byte in input are not in the ranges 0x30 (0) to 0x39 (9),
        //      0x41 (A) to 0x46 (F), and 0x61 (a) to 0x66 (f), all inclusive,
        //      append byte to output.
        if (input[i] != '%' || i + 2 >= input.size()) continue;
        if (!is_ascii_hex_digit(input[i + 1]) || !is_ascii_hex_digit(input[i + 2])) continue;
        out.append(input.substr(clean_begin, i - clean_begin));
        // 2.3. Otherwise: let bytePoint be the two bytes after byte in input,
        //      decoded, and then interpreted as hexadecimal number; append a
        //      byte whose value is bytePoint to output; skip the next two
        //      bytes in input.
        out.push_back(static_cast<char>(hex_digit_value(input[i + 1]) << 4 | hex_digit_value(input[i + 2])));
        // The loop's own ++i then passes the second digit, so a decoded byte is never read again:
        // "%2541" gives "%41", not "A".
        i += 2;
        clean_begin = i + 1;
    }
    out.append(input.substr(clean_begin));
    // 3. Return output.
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    append_percent_decoded(out, input);
    return out;
}

}  // namespace vanto::web
