/*
 * Validation and decoding share one scanner that classifies the bytes at an offset. It returns the
 * length of a well-formed sequence, or 0 together with the number of bytes the ill-formed subpart
 * spans. The validator stops at the first 0, while the decoder writes a replacement character and
 * steps over the subpart.
 */
#include "web/url_utf8.h"

#include <cstdint>

namespace vanto::web {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at `at`, or 0 when the bytes
// there are ill-formed; `subpart` receives the length of the maximal ill-formed
// subpart, which is what one U+FFFD replaces (Encoding Standard, UTF-8 decoder).
std::size_t well_formed_sequence_length(std::string_view text, std::size_t at, std::size_t& subpart) {
    const auto lead = static_cast<unsigned char>(text[at]);
    subpart = 1;
    if (lead < 0x80) return 1;
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // The narrowed range for the first continuation byte shuts out overlong forms (E0 80) and
        // surrogates (ED A0); F0 and F4 below do the same for overlongs and values above U+10FFFF.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t seen = 0; seen < needed; ++seen) {
        const std::size_t index = at + 1 + seen;
        if (index >= text.size()) return 0;
        const auto byte = static_cast<unsigned char>(text[index]);
        // The offending byte is not counted in subpart, so the decoder examines it again: E2 82 41
        // gives one U+FFFD, then "A".
        if (byte < lower || byte > upper) return 0;
        lower = 0x80;
        upper = 0xBF;
        ++subpart;
    }
    return needed + 1;
}

}  // namespace

bool is_ascii(std::string_view text) noexcept {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool is_valid_utf8(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = well_formed_sequence_length(text, at, subpart);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_decode_without_bom(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t subpart = 0;
        const std::size_t length = well_formed_sequence_length(bytes, at, subpart);
        if (length == 0) {
            out.append(replacement_character);
            // subpart is at least 1, so the loop advances even on a lone bad byte.
            at += subpart;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace vanto::web
