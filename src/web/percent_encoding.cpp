/*
 * Percent-encodes and decodes byte strings with a membership table built at compile time, which
 * holds one mask per byte value. Encoding tests a single bit of that table for each input byte.
 * The append functions copy unchanged stretches whole and write only the changed bytes one by one;
 * the returning forms wrap them. Decoding an encoded string is certain to restore it only if the
 * set also encodes '%'.
 */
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

    for (unsigned byte = 0; byte < 0x20; ++byte) add(from_c0, static_cast<unsigned char>(byte));
    for (unsigned byte = 0x7F; byte < 0x100; ++byte) add(from_c0, static_cast<unsigned char>(byte));

    // The fragment set adds space, '"', '<', '>' and '`'; the query set shares
    // all but '`' and adds '#'. Everything from path on contains both.
    for (unsigned char byte : {' ', '"', '<', '>'}) add(from_fragment, byte);
    add(bit(PercentEncodeSet::fragment) | from_path, '`');
    add(from_query, '#');
    // Path, userinfo and component leave '\'' alone; form_urlencoded gets it from the form_only
    // line below, and |= keeps both bits.
    add(bit(PercentEncodeSet::special_query), '\'');

    for (unsigned char byte : {'?', '^', '{', '}'}) add(from_path, byte);
    for (unsigned char byte : {'/', ':', ';', '=', '@', '[', '\\', ']', '|'}) add(from_userinfo, byte);
    for (unsigned char byte : {'$', '%', '&', '+', ','}) add(from_component, byte);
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

void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set) {
    const SetMask mask = bit(set);
    std::size_t clean_begin = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (!(membership[byte] & mask)) continue;
        // For "a b" with the query set, i = 1 flushes "a", writes "%20" and moves clean_begin to
        // 2; the append after the loop adds "b".
        out.append(input.substr(clean_begin, i - clean_begin));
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

void append_percent_decoded(std::string& out, std::string_view input) {
    std::size_t clean_begin = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input: in "a%4" the index i + 2 equals the size, 3, so
        // the '%' stays as text.
        if (input[i] != '%' || i + 2 >= input.size()) continue;
        if (!is_ascii_hex_digit(input[i + 1]) || !is_ascii_hex_digit(input[i + 2])) continue;
        out.append(input.substr(clean_begin, i - clean_begin));
        out.push_back(static_cast<char>(hex_digit_value(input[i + 1]) << 4 | hex_digit_value(input[i + 2])));
        // The loop's own ++i then passes the second digit, so a decoded byte is never read again:
        // "%2541" gives "%41", not "A".
        i += 2;
        clean_begin = i + 1;
    }
    out.append(input.substr(clean_begin));
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    append_percent_decoded(out, input);
    return out;
}

}  // namespace vanto::web
