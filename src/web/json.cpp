#include "web/json.h"

namespace vanto::web {
namespace {

// The short escape for a control character, or 0 where JSON has none.
// https://www.rfc-editor.org/rfc/rfc8259#section-7: "Alternatively, there
// are two-character sequence escape representations of some popular
// characters": \b backspace, \t tab, \n line feed, \f form feed, \r carriage
// return (and \" and \\, written by the caller; \/ is never needed).
char short_escape(unsigned char c) noexcept {
    switch (c) {
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\f': return 'f';
        case '\r': return 'r';
        default: return 0;
    }
}

std::size_t escaped_length(std::string_view text) noexcept {
    std::size_t length = 2;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || short_escape(c) != 0) {
            length += 2;
        } else if (c < 0x20) {
            length += 6;
        } else {
            length += 1;
        }
    }
    return length;
}

}  // namespace

// https://www.rfc-editor.org/rfc/rfc8259#section-7, the grammar
//   string = quotation-mark *char quotation-mark
//   char = unescaped / escape ( %x22 / %x5C / %x2F / %x62 / %x66 /
//          %x6E / %x72 / %x74 / %x75 4HEXDIG )
//   unescaped = %x20-21 / %x23-5B / %x5D-10FFFF
// written as: "All Unicode characters may be placed within the quotation
// marks, except for the characters that MUST be escaped: quotation mark,
// reverse solidus, and the control characters (U+0000 through U+001F)."
void append_json_string_literal(std::string& out, std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    out.reserve(out.size() + escaped_length(text));
    // "A string begins and ends with quotation marks."
    out += '"';
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // unescaped: copied as it is, a run at a time.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the plain bytes gathered since the last escape; the next stretch begins after
        // this byte.
        out.append(text, run_start, i - run_start);
        run_start = i + 1;
        out += '\\';
        if (c == '"' || c == '\\') {
            out += static_cast<char>(c);
        } else if (const char letter = short_escape(c); letter != 0) {
            out += letter;
        } else {
            // "Any character may be escaped. If the character is in the Basic
            // Multilingual Plane (U+0000 through U+FFFF), then it may be
            // represented as a six-character sequence: a reverse solidus,
            // followed by the lowercase letter u, followed by four
            // hexadecimal digits that encode the character's code point."
            out += "u00";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        }
    }
    out.append(text, run_start, text.size() - run_start);
    out += '"';
}

std::string json_string_literal(std::string_view text) {
    std::string out;
    append_json_string_literal(out, text);
    return out;
}

// https://www.rfc-editor.org/rfc/rfc8259#section-4:
//   object = begin-object [ member *( value-separator member ) ] end-object
//   member = string name-separator value
// with no insignificant whitespace around the structural characters.
void append_json_object_of_strings(std::string& out, std::span<const JsonStringMember> members) {
    out += '{';
    bool first = true;
    for (const JsonStringMember& member : members) {
        if (!first) out += ',';
        first = false;
        append_json_string_literal(out, member.name);
        out += ':';
        append_json_string_literal(out, member.value);
    }
    out += '}';
}

std::string json_object_of_strings(std::span<const JsonStringMember> members) {
    std::string out;
    append_json_object_of_strings(out, members);
    return out;
}

}  // namespace vanto::web
