#include "web/ipv4.h"

#include <array>
#include <optional>

#include "web/url_ascii.h"

namespace vanto::web {
namespace {

// Every value above this is out of range in every position, so a number stops
// growing there and no run of digits can overflow.
constexpr std::uint64_t saturation = std::uint64_t{1} << 40;

bool is_radix_digit(char c, unsigned radix) noexcept {
    if (radix == 16) return is_ascii_hex_digit(c);
    return c >= '0' && static_cast<unsigned>(c - '0') < radix;
}

// The IPv4 number parser, without its validation-error flag (steps 2 and
// 4.1, 5.1: nothing here reports validation errors).
// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) noexcept {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) return std::nullopt;
    // 3. Let R be 10.
    unsigned radix = 10;
    // 4. If input contains at least two code points and the first two code
    //    points are either "0X" or "0x", then: remove the first two code
    //    points from input, and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    // 5. Otherwise, if input contains at least two code points and the first
    //    code point is U+0030 (0), then: remove the first code point from
    //    input, and set R to 8.
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true): the loop below
    //    leaves value at 0.
    std::uint64_t value = 0;
    for (char c : input) {
        // 7. If input contains a code point that is not a radix-R digit, then
        //    return failure.
        if (!is_radix_digit(c, radix)) return std::nullopt;
        // 8. Let output be the mathematical integer value that is represented
        //    by input in radix-R notation.
        value = value * radix + hex_digit_value(c);
        // The cap is far below the 64-bit limit, so the next multiplication by 16 at most still
        // fits.
        if (value > saturation) value = saturation;
    }
    // 9. Return (output, validationError).
    return value;
}

}  // namespace

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) noexcept {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: if parts's size
    //    is 1, return false; remove the last item from parts. (A lone "."
    //    leaves an empty last part, which is no number in steps 4 and 5.)
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    // 3. Let last be the last item in parts.
    const std::size_t last_dot = input.rfind('.');
    const std::string_view last = last_dot == std::string_view::npos ? input : input.substr(last_dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty()) {
        // Digits alone are enough, even if they are no valid octal number: "1.09" is claimed as
        // IPv4 here and then refused by parse_ipv4, not kept as a domain.
        bool all_digits = true;
        for (char c : last) all_digits = all_digits && is_ascii_digit(c);
        if (all_digits) return true;
    }
    // 5. If parsing last as an IPv4 number does not return failure, then
    //    return true.
    // 6. Return false.
    return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
Result<Ipv4Address> parse_ipv4(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: if parts's size
    //    is greater than 1, then remove the last item from parts. So a single
    //    trailing dot is allowed ("127.0.0.1."), as long as something stands
    //    before it.
    if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);

    // 4. Let numbers be an empty list.
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t part_begin = 0;
    // 5. For each part of parts:
    while (true) {
        const std::size_t dot = input.find('.', part_begin);
        const std::string_view part = input.substr(part_begin, dot == std::string_view::npos ? std::string_view::npos : dot - part_begin);
        // 3. If parts's size is greater than 4, IPv4-too-many-parts validation
        //    error, return failure. (Counted as the parts are split.)
        if (count == numbers.size()) return make_error("IPv4 address has more than four parts");
        // 5.1. Let result be the result of parsing part.
        const auto number = parse_ipv4_number(part);
        // 5.2. If result is failure, IPv4-non-numeric-part validation error,
        //      return failure.
        if (!number) return make_error("IPv4 address has a part that is not a number");
        // 5.4. Append result[0] to numbers.
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        part_begin = dot + 1;
    }

    // 7. If any but the last item in numbers is greater than 255, then return
    //    failure.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return make_error("IPv4 address part exceeds 255");
    }
    // 8. If the last item in numbers is greater than or equal to
    //    256^(5 − numbers's size), then return failure.
    const std::uint64_t last = numbers[count - 1];
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return make_error("IPv4 address is out of range");

    // 9. Let ipv4 be the last item in numbers.
    // 10. Remove the last item from numbers.
    std::uint64_t address = last;
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter), and
    //     increment counter by 1.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    // 13. Return ipv4.
    return static_cast<Ipv4Address>(address);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void append_ipv4_serialized(std::string& out, Ipv4Address address) {
    // 1. Let output be the empty string.
    // 2. Let n be the value of address.
    // 3. For each i in the range 1 to 4, inclusive: prepend n % 256,
    //    serialized, to output; if i is not 4, then prepend U+002E (.) to
    //    output; set n to floor(n / 256). Written here from the highest byte
    //    down, which appends what the standard prepends.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(std::to_string((address >> shift) & 0xFF));
        if (shift != 0) out.push_back('.');
    }
    // 4. Return output.
}

}  // namespace vanto::web
