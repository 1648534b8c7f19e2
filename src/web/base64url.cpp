/*
 * Encodes bytes as unpadded base64url text. Three input bytes at a time are packed into a 24-bit
 * group, which is cut into four 6-bit indexes into the alphabet, highest bits first. Both encode
 * overloads end in the append function, which reserves the exact final length beforehand.
 */
#include "web/base64url.h"

#include <cstdint>

namespace vanto::web {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

char sextet(std::uint32_t group, int shift) { return kAlphabet[(group >> shift) & 0x3F]; }

}  // namespace

void append_base64url(std::string& out, std::span<const unsigned char> bytes) {
    out.reserve(out.size() + base64url_encoded_length(bytes.size()));
    std::size_t i = 0;
    // Written as i + 3 <= size, since size - 3 would wrap around for inputs shorter than three
    // bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += sextet(group, 18);
        out += sextet(group, 12);
        out += sextet(group, 6);
        out += sextet(group, 0);
    }
    // A final group of one or two bytes yields two or three characters; the
    // padding RFC 4648 would add is left out, as section 3.2 allows.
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
