#include "shell/rules/toast_document.h"

#include <cstddef>
#include <cstdint>

namespace vanto::shell {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes taken from the input, at least 1
};

// One code point from the front of non-empty `bytes`, the way the WHATWG
// Encoding Standard's UTF-8 decoder reads it: an ill-formed sequence gives
// U+FFFD for its maximal subpart and leaves the byte that broke it for the
// next call. One difference: the three bytes of an encoded surrogate (ED A0..BF
// 80..BF, the form a lone surrogate takes in WTF-8) give a single U+FFFD, so a
// lone surrogate counts as one character, as it does in the page.
Decoded decode_one(std::string_view bytes) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {lead, 1};

    std::size_t needed = 0;
    char32_t code_point = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return {kReplacement, 1};
    }

    std::size_t length = 1;
    for (; length <= needed; ++length) {
        if (length >= bytes.size()) return {kReplacement, length};
        const auto byte = static_cast<unsigned char>(bytes[length]);
        if (byte < lower || byte > upper) return {kReplacement, length};
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return {kReplacement, length};
    return {code_point, length};
}

// XML 1.0, production [2] Char.
bool is_xml_char(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_character_data(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const Decoded next = decode_one(text);
        text.remove_prefix(next.length);
        switch (next.code_point) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: append_utf8(out, is_xml_char(next.code_point) ? next.code_point : kReplacement);
        }
    }
}

}  // namespace

std::string xml_character_data(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_character_data(out, text);
    return out;
}

std::string toast_document(std::string_view title, std::string_view body, std::string_view launch) {
    std::string document;
    document.reserve(96 + title.size() + body.size() + launch.size());
    document += "<toast";
    if (!launch.empty()) {
        // Character data with quotes escaped is a valid attribute value.
        document += " launch=\"";
        append_character_data(document, launch);
        document += "\"";
    }
    document += "><visual><binding template=\"ToastGeneric\"><text>";
    append_character_data(document, title);
    document += "</text>";
    if (!body.empty()) {
        document += "<text>";
        append_character_data(document, body);
        document += "</text>";
    }
    document += "</binding></visual></toast>";
    return document;
}

}  // namespace vanto::shell
