/*
 * Reads the text of an IPv6 address into eight 16-bit pieces and writes such pieces back in their
 * shortest form. The parser fills the array from the left and notes where "::" stood; only when
 * the input is used up does it move the pieces after that mark to the right end. A dotted tail is
 * handed to a helper that continues in the same array and advances the same piece index. The
 * writer first looks for the zero run to compress and then prints the other pieces in hex.
 */
#include "web/ipv6.h"

#include <optional>
#include <utility>

#include "web/url_ascii.h"

namespace vanto::web {
namespace {

// Outside the 0 to 255 that a byte can give, so a NUL byte in the input is not mistaken for the
// end.
constexpr int end_of_input = -1;

int code_point_at(std::string_view input, std::size_t pointer) noexcept {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : end_of_input;
}

bool is_digit(int c) noexcept { return c != end_of_input && is_ascii_digit(static_cast<char>(c)); }
bool is_hex_digit(int c) noexcept { return c != end_of_input && is_ascii_hex_digit(static_cast<char>(c)); }

// The IPv4-in-IPv6 tail ("::ffff:1.2.3.4"), which fills two pieces. `pointer`
// is at the start of the tail.
Result<void> parse_ipv4_tail(std::string_view input, std::size_t pointer, Ipv6Address& address,
                             std::size_t& piece_index) {
    // The tail takes two pieces, so it can start at piece 6 at the latest.
    if (piece_index > 6) return make_error("IPv6 address has no room for an IPv4 part");
    int numbers_seen = 0;
    while (code_point_at(input, pointer) != end_of_input) {
        if (numbers_seen > 0) {
            // Each number after the first needs a dot before it. After the fourth number nothing
            // may follow, not even a dot.
            if (code_point_at(input, pointer) == '.' && numbers_seen < 4) {
                ++pointer;
            } else {
                return make_error("IPv4 part of an IPv6 address is malformed");
            }
        }
        if (!is_digit(code_point_at(input, pointer))) return make_error("IPv4 part of an IPv6 address is malformed");
        std::optional<unsigned> ipv4_piece;
        while (is_digit(code_point_at(input, pointer))) {
            const unsigned number = static_cast<unsigned>(input[pointer] - '0');
            if (!ipv4_piece) {
                ipv4_piece = number;
            } else if (*ipv4_piece == 0) {
                // "0" alone is fine, but any digit after it is refused, so "01" is never read as
                // octal or decimal.
                return make_error("IPv4 part of an IPv6 address has a leading zero");
            } else {
                ipv4_piece = *ipv4_piece * 10 + number;
            }
            // Checked after each digit, so the value stays small however many digits follow.
            if (*ipv4_piece > 255) return make_error("IPv4 part of an IPv6 address exceeds 255");
            ++pointer;
        }
        // Two numbers share a piece, the first in the high byte: "1.2" gives 1 * 0x100 + 2 =
        // 0x0102. The index therefore moves on only after the second and the fourth.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
    }
    if (numbers_seen != 4) return make_error("IPv4 part of an IPv6 address is incomplete");
    return success();
}

// Start and length of the first longest run of zero pieces, if one is at least
// two pieces long.
std::pair<std::size_t, std::size_t> find_compressed_run(const Ipv6Address& address) noexcept {
    // A start equal to the size means that no run was found. Starting with length 1 keeps a single
    // zero from counting, and the strict comparison below lets the first of equally long runs win.
    std::size_t best_start = address.size();
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        while (i + length < address.size() && address[i + length] == 0) ++length;
        if (length > best_length) {
            best_start = i;
            best_length = length;
        }
        i += length;
    }
    return {best_start, best_start == address.size() ? 0 : best_length};
}

}  // namespace

Result<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;

    if (code_point_at(input, pointer) == ':') {
        if (code_point_at(input, pointer + 1) != ':') return make_error("IPv6 address starts with a single ':'");
        pointer += 2;
        // The "::" takes up one piece of its own, which stays zero; the remaining zeros come from
        // the shift at the end.
        ++piece_index;
        compress = piece_index;
    }

    while (code_point_at(input, pointer) != end_of_input) {
        // Also keeps the writes below inside the array.
        if (piece_index == 8) return make_error("IPv6 address has too many pieces");
        if (code_point_at(input, pointer) == ':') {
            if (compress) return make_error("IPv6 address has more than one '::'");
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // A fifth hex digit is left unread and then refused as an invalid code point.
        while (length < 4 && is_hex_digit(code_point_at(input, pointer))) {
            value = value * 0x10 + hex_digit_value(input[pointer]);
            ++pointer;
            ++length;
        }
        if (code_point_at(input, pointer) == '.') {
            if (length == 0) return make_error("IPv6 address has an empty IPv4 part");
            // The digits just read as hex were the first decimal number, so the helper starts
            // again at their beginning. It reads to the end of the input, hence the break.
            if (auto tail = parse_ipv4_tail(input, pointer - length, address, piece_index); !tail) return tail.error();
            break;
        }
        if (code_point_at(input, pointer) == ':') {
            ++pointer;
            if (code_point_at(input, pointer) == end_of_input) return make_error("IPv6 address ends with a single ':'");
        } else if (code_point_at(input, pointer) != end_of_input) {
            return make_error("IPv6 address holds an invalid code point");
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }

    if (compress) {
        // Moves the pieces after "::" to the right end, last one first. For "1::2" the array holds
        // 1, 0, 2 with compress at 2 and piece_index at 3, so one swap exchanges pieces 2 and 7
        // and leaves zeros between.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return make_error("IPv6 address has too few pieces");
    }
    return address;
}

void append_ipv6_serialized(std::string& out, const Ipv6Address& address) {
    constexpr char lower_hex[] = "0123456789abcdef";
    const auto [compress_start, compress_length] = find_compressed_run(address);
    for (std::size_t i = 0; i < address.size(); ++i) {
        // The piece before the run has already written its ':', so one more completes the "::";
        // only a run at the very start has to write both.
        if (compress_length != 0 && i == compress_start) {
            // The run is maximal, so skipping it skips exactly the zeros "::" stands for.
            out.append(i == 0 ? "::" : ":");
            i += compress_length - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (piece >> shift) & 0xF;
            // Leading zeros are dropped, but the last digit is written in any case, so a zero
            // piece gives "0".
            if (nibble == 0 && !started && shift != 0) continue;
            started = true;
            out.push_back(lower_hex[nibble]);
        }
        if (i != address.size() - 1) out.push_back(':');
    }
}

}  // namespace vanto::web
