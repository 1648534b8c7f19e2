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
// https://url.spec.whatwg.org/#concept-ipv6-parser, step 6.5, from 6.5.3 on
Result<void> parse_ipv4_tail(std::string_view input, std::size_t pointer, Ipv6Address& address,
                             std::size_t& piece_index) {
    // 6.5.3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces
    //        validation error, return failure.
    if (piece_index > 6) return make_error("IPv6 address has no room for an IPv4 part");
    // 6.5.4. Let numbersSeen be 0.
    int numbers_seen = 0;
    // 6.5.5. While c is not the EOF code point:
    while (code_point_at(input, pointer) != end_of_input) {
        // 6.5.5.2. If numbersSeen is greater than 0, then: if c is a U+002E (.)
        //          and numbersSeen is less than 4, then increase pointer by 1;
        //          otherwise, IPv4-in-IPv6-invalid-code-point validation
        //          error, return failure.
        if (numbers_seen > 0) {
            // Each number after the first needs a dot before it. After the fourth number nothing
            // may follow, not even a dot.
            if (code_point_at(input, pointer) == '.' && numbers_seen < 4) {
                ++pointer;
            } else {
                return make_error("IPv4 part of an IPv6 address is malformed");
            }
        }
        // 6.5.5.3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point
        //          validation error, return failure.
        if (!is_digit(code_point_at(input, pointer))) return make_error("IPv4 part of an IPv6 address is malformed");
        // 6.5.5.1. Let ipv4Piece be null.
        std::optional<unsigned> ipv4_piece;
        // 6.5.5.4. While c is an ASCII digit:
        while (is_digit(code_point_at(input, pointer))) {
            // 6.5.5.4.1. Let number be c interpreted as decimal number.
            const unsigned number = static_cast<unsigned>(input[pointer] - '0');
            // 6.5.5.4.2. If ipv4Piece is null, then set ipv4Piece to number.
            //            Otherwise, if ipv4Piece is 0,
            //            IPv4-in-IPv6-invalid-code-point validation error,
            //            return failure. Otherwise, set ipv4Piece to
            //            ipv4Piece × 10 + number.
            if (!ipv4_piece) {
                ipv4_piece = number;
            } else if (*ipv4_piece == 0) {
                // "0" alone is fine, but any digit after it is refused, so "01" is never read as
                // octal or decimal.
                return make_error("IPv4 part of an IPv6 address has a leading zero");
            } else {
                ipv4_piece = *ipv4_piece * 10 + number;
            }
            // 6.5.5.4.3. If ipv4Piece is greater than 255,
            //            IPv4-in-IPv6-out-of-range-part validation error,
            //            return failure.
            if (*ipv4_piece > 255) return make_error("IPv4 part of an IPv6 address exceeds 255");
            // 6.5.5.4.4. Increase pointer by 1.
            ++pointer;
        }
        // 6.5.5.5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        // 6.5.5.6. Increase numbersSeen by 1.
        ++numbers_seen;
        // 6.5.5.7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
    }
    // 6.5.6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation
    //        error, return failure.
    if (numbers_seen != 4) return make_error("IPv4 part of an IPv6 address is incomplete");
    // 6.5.7. Break (the caller leaves its loop).
    return success();
}

// Start and length of the first longest run of zero pieces, if one is at least
// two pieces long.
// https://url.spec.whatwg.org/#concept-ipv6-serializer, steps 2 and 3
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

// https://url.spec.whatwg.org/#concept-ipv6-parser
Result<Ipv6Address> parse_ipv6(std::string_view input) {
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    Ipv6Address address{};
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;

    // 5. If c is U+003A (:), then:
    if (code_point_at(input, pointer) == ':') {
        // 5.1. If remaining does not start with U+003A (:),
        //      IPv6-invalid-compression validation error, return failure.
        if (code_point_at(input, pointer + 1) != ':') return make_error("IPv6 address starts with a single ':'");
        // 5.2. Increase pointer by 2.
        pointer += 2;
        // 5.3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        ++piece_index;
        compress = piece_index;
    }

    // 6. While c is not the EOF code point:
    while (code_point_at(input, pointer) != end_of_input) {
        // 6.1. If pieceIndex is 8, IPv6-too-many-pieces validation error,
        //      return failure.
        if (piece_index == 8) return make_error("IPv6 address has too many pieces");
        // 6.2. If c is U+003A (:), then: if compress is non-null,
        //      IPv6-multiple-compression validation error, return failure;
        //      increase pointer and pieceIndex by 1, set compress to
        //      pieceIndex, and then continue.
        if (code_point_at(input, pointer) == ':') {
            if (compress) return make_error("IPv6 address has more than one '::'");
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3. Let value and length be 0.
        unsigned value = 0;
        std::size_t length = 0;
        // 6.4. While length is less than 4 and c is an ASCII hex digit, set
        //      value to value × 0x10 + c interpreted as hexadecimal number,
        //      and increase pointer and length by 1.
        while (length < 4 && is_hex_digit(code_point_at(input, pointer))) {
            value = value * 0x10 + hex_digit_value(input[pointer]);
            ++pointer;
            ++length;
        }
        // 6.5. If c is U+002E (.), then:
        if (code_point_at(input, pointer) == '.') {
            // 6.5.1. If length is 0, IPv4-in-IPv6-invalid-code-point
            //        validation error, return failure.
            if (length == 0) return make_error("IPv6 address has an empty IPv4 part");
            // 6.5.2. Decrease pointer by length; 6.5.3 to 6.5.7 in parse_ipv4_tail.
            if (auto tail = parse_ipv4_tail(input, pointer - length, address, piece_index); !tail) return tail.error();
            break;
        }
        // 6.6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is
        //      the EOF code point, IPv6-invalid-code-point validation error,
        //      return failure.
        if (code_point_at(input, pointer) == ':') {
            ++pointer;
            if (code_point_at(input, pointer) == end_of_input) return make_error("IPv6 address ends with a single ':'");
        // 6.7. Otherwise, if c is not the EOF code point,
        //      IPv6-invalid-code-point validation error, return failure.
        } else if (code_point_at(input, pointer) != end_of_input) {
            return make_error("IPv6 address holds an invalid code point");
        }
        // 6.8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 6.9. Increase pieceIndex by 1.
        ++piece_index;
    }

    // 7. If compress is non-null, then:
    if (compress) {
        // 7.1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 7.2. Set pieceIndex to 7.
        piece_index = 7;
        // 7.3. While pieceIndex is not 0 and swaps is greater than 0, swap
        //      address[pieceIndex] with address[compress + swaps − 1], and
        //      then decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    // 8. Otherwise, if compress is null and pieceIndex is not 8,
    //    IPv6-too-few-pieces validation error, return failure.
    } else if (piece_index != 8) {
        return make_error("IPv6 address has too few pieces");
    }
    // 9. Return address.
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6_serialized(std::string& out, const Ipv6Address& address) {
    constexpr char lower_hex[] = "0123456789abcdef";
    // 2. Let compress be an index to the first IPv6 piece in the first longest
    //    sequences of address's IPv6 pieces that are 0.
    // 3. If there is no sequence of address's IPv6 pieces that are 0 that is
    //    longer than 1, then set compress to null.
    const auto [compress_start, compress_length] = find_compressed_run(address);
    // 5. For each pieceIndex of the range 0 to 7, inclusive:
    for (std::size_t i = 0; i < address.size(); ++i) {
        // 5.3. If compress is pieceIndex, then: let separator be "::" if
        //      pieceIndex is 0, and U+003A (:) otherwise; append separator to
        //      output; set ignore0 to true and continue.
        // 4., 5.1., 5.2. (ignore0): the run is maximal, so skipping it skips
        // exactly the zeros "::" stands for.
        if (compress_length != 0 && i == compress_start) {
            // The run is maximal, so skipping it skips exactly the zeros "::" stands for.
            out.append(i == 0 ? "::" : ":");
            i += compress_length - 1;
            continue;
        }
        // 5.4. Append address[pieceIndex], represented as the shortest
        //      possible lowercase hexadecimal number, to output.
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
        // 5.5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (i != address.size() - 1) out.push_back(':');
    }
}

}  // namespace vanto::web
