#include "web/base64url.h"

#include <cstdint>

namespace vanto::web {
namespace {

// RFC 4648, section 5, Table 2: "The 'URL and Filename safe' Base 64
// Alphabet", the base64 alphabet of section 4 with '-' and '_' for values 62
// and 63.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

char sextet(std::uint32_t group, int shift) { return kAlphabet[(group >> shift) & 0x3F]; }

}  // namespace

// https://www.rfc-editor.org/rfc/rfc4648#section-5, encoding as section 4
// describes it, without the padding (section 3.2).
void append_base64url(std::string& out, std::span<const unsigned char> bytes) {
    out.reserve(out.size() + base64url_encoded_length(bytes.size()));
    std::size_t i = 0;
    // Section 4: "The encoding process represents 24-bit groups of input bits
    // as output strings of 4 encoded characters. Proceeding from left to
    // right, a 24-bit input group is formed by concatenating 3 8-bit input
    // groups. These 24 bits are then treated as 4 concatenated 6-bit groups,
    // each of which is translated into a single character in the base 64
    // alphabet."
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += sextet(group, 18);
        out += sextet(group, 12);
        out += sextet(group, 6);
        out += sextet(group, 0);
    }
    // Section 4: when fewer than 24 input bits are available in an input
    // group, bits with value zero are added (on the right) to form an
    // integral number of 6-bit groups; the final quantum is then 8 bits (two
    // characters) or 16 bits (three characters). Section 4 would pad them
    // with "==" or "="; the padding is left out, as section 3.2 allows where
    // the standard that uses the encoding says so (RFC 7636, appendix A).
    const std::size_t rest = bytes.size() - i;
    // The missing low bits count as zero: the single byte 0xFF gives the group 0xFF0000, indexes
    // 63 and 48, and so "_w".
    if (rest == 1) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        out += sextet(group, 18);
        out += sextet(group, 12);
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += sextet(group, 18);
        out += sextet(group, 12);
        out += sextet(group, 6);
    }
}

std::string base64url_encode(std::span<const unsigned char> bytes) {
    std::string out;
    append_base64url(out, bytes);
    return out;
}

std::string base64url_encode(std::string_view bytes) {
    return base64url_encode(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace vanto::web
