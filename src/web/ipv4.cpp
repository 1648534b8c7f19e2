/*
 * Decides whether a host has to be an IPv4 address, reads it as a 32-bit number and writes it back
 * in dotted decimal. The check and the parser share one number reader, which picks the radix from
 * the prefix and yields nothing for text that is no number. Range is judged only in the parser,
 * since the limit of the last part depends on how many parts came before it.
 */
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

// The IPv4 number parser, without its validation-error flag.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) noexcept {
    // An empty part is no number, which rejects "1..2", but a bare "0x" passes this test and reads
    // as 0.
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        if (!is_radix_digit(c, radix)) return std::nullopt;
        value = value * radix + hex_digit_value(c);
        // The cap is far below the 64-bit limit, so the next multiplication by 16 at most still
        // fits.
        if (value > saturation) value = saturation;
    }
    return value;
}

}  // namespace

bool ends_in_a_number(std::string_view input) noexcept {
    // A trailing dot ends an empty last part, which does not count.
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    const std::size_t last_dot = input.rfind('.');
    const std::string_view last = last_dot == std::string_view::npos ? input : input.substr(last_dot + 1);
    if (!last.empty()) {
        // Digits alone are enough, even if they are no valid octal number: "1.09" is claimed as
        // IPv4 here and then refused by parse_ipv4, not kept as a domain.
        bool all_digits = true;
        for (char c : last) all_digits = all_digits && is_ascii_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

Result<Ipv4Address> parse_ipv4(std::string_view input) {
    // A single trailing dot is allowed ("127.0.0.1."), as long as something
    // stands before it.
    if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);

    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t part_begin = 0;
    while (true) {
        const std::size_t dot = input.find('.', part_begin);
        const std::string_view part = input.substr(part_begin, dot == std::string_view::npos ? std::string_view::npos : dot - part_begin);
        if (count == numbers.size()) return make_error("IPv4 address has more than four parts");
        const auto number = parse_ipv4_number(part);
        if (!number) return make_error("IPv4 address has a part that is not a number");
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        part_begin = dot + 1;
    }

    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return make_error("IPv4 address part exceeds 255");
    }
    // The last number fills the 5 - count bytes that are left. For "0x7f.1" count is 2, so it must
    // be below 1 << 24, and the result is (127 << 24) + 1. With a single part the limit is 1 <<
    // 32, which needs the 64-bit type.
    const std::uint64_t last = numbers[count - 1];
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return make_error("IPv4 address is out of range");

    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<Ipv4Address>(address);
}

void append_ipv4_serialized(std::string& out, Ipv4Address address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(std::to_string((address >> shift) & 0xFF));
        if (shift != 0) out.push_back('.');
    }
}

}  // namespace vanto::web
