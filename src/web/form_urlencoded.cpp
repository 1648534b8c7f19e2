#include "web/form_urlencoded.h"

#include <algorithm>

#include "web/percent_encoding.h"

namespace vanto::web {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Encoding Standard, "UTF-8 decode without BOM", with the result written back
// as UTF-8. A leading BOM is kept. Each maximal invalid subpart becomes one
// U+FFFD, so the number of replacement characters matches what browsers give.
void append_utf8_decode_without_bom(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead <= 0x7F) {
            out += bytes[i++];
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            out += kReplacementCharacter;
            ++i;
            continue;
        }
        // Only the first continuation byte has the narrowed bounds; a byte
        // outside them ends the subpart and is read again as a lead byte.
        std::size_t seen = 0;
        while (seen < needed && i + 1 + seen < bytes.size()) {
            const auto continuation = static_cast<unsigned char>(bytes[i + 1 + seen]);
            if (continuation < lower || continuation > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++seen;
        }
        if (seen == needed) {
            out.append(bytes, i, needed + 1);
        } else {
            out += kReplacementCharacter;
        }
        i += 1 + seen;
    }
}

std::string decode_form_component(std::string_view raw) {
    std::string plus_as_space(raw);
    for (char& c : plus_as_space) {
        if (c == '+') c = ' ';
    }
    const std::string bytes = percent_decode(plus_as_space);
    std::string text;
    text.reserve(bytes.size());
    append_utf8_decode_without_bom(text, bytes);
    return text;
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
    std::vector<FormPair> pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('&', start), input.size());
        const std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        pairs.push_back({decode_form_component(name), decode_form_component(value)});
    }
    return pairs;
}

std::optional<std::string_view> first_form_value(std::span<const FormPair> pairs, std::string_view name) noexcept {
    for (const FormPair& pair : pairs) {
        if (pair.name == name) return std::string_view(pair.value);
    }
    return std::nullopt;
}

}  // namespace vanto::web
