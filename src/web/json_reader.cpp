#include "web/json_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "web/url_utf8.h"

namespace vanto::web {

namespace {

struct JsonReader {
    std::string_view input;
    std::size_t position = 0;

    bool at_end() const noexcept { return position >= input.size(); }
    // The '\0' at the end matches no character the grammar looks for, so callers can compare
    // without a bounds check. A real NUL byte looks the same, which is why read_value and
    // read_string ask at_end() themselves.
    char peek() const noexcept { return at_end() ? '\0' : input[position]; }

    // Reports the current position, so a method that has read past the culprit must step back
    // before calling this.
    Error fault(std::string_view what) const {
        return make_error("invalid JSON at byte " + std::to_string(position) + ": " + std::string(what));
    }

    // https://www.rfc-editor.org/rfc/rfc8259#section-2:
    //   ws = *( %x20 / %x09 / %x0A / %x0D )
    void skip_whitespace() noexcept {
        while (!at_end()) {
            const char c = input[position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++position;
        }
    }

    bool consume_literal(std::string_view word) noexcept {
        // substr shortens the count at the end of the input, so a cut-off word such as "tru"
        // simply fails to match.
        if (input.substr(position, word.size()) != word) return false;
        position += word.size();
        return true;
    }

    Result<JsonValue> read_value(std::size_t depth);
    Result<JsonValue> read_object(std::size_t depth);
    Result<JsonValue> read_array(std::size_t depth);
    Result<std::string> read_string();
    Result<JsonValue> read_number();
    Result<char32_t> read_hex_quad();
};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Expects a code point that is no surrogate; read_string sees to that. U+20AC takes the three-byte
// form and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

bool is_high_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// https://www.rfc-editor.org/rfc/rfc8259#section-3:
//   value = false / null / true / object / array / number / string
//   false = %x66.61.6c.73.65, null = %x6e.75.6c.6c, true = %x74.72.75.65
// "The literal names MUST be lowercase. No other literal names are allowed."
Result<JsonValue> JsonReader::read_value(std::size_t depth) {
    skip_whitespace();
    if (at_end()) return fault("a value was expected");
    switch (peek()) {
    case '{':
        return read_object(depth);
    case '[':
        return read_array(depth);
    case '"': {
        auto text = read_string();
        if (!text) return text.error();
        JsonValue value;
        value.kind = JsonKind::string;
        value.text = std::move(text).value();
        return value;
    }
    case 't':
    case 'f':
    case 'n': {
        // For "false" and "null" the remaining fields keep their defaults, so a default JsonValue
        // has to stand for null.
        JsonValue value;
        if (consume_literal("true")) {
            value.kind = JsonKind::boolean;
            value.boolean = true;
        } else if (consume_literal("false")) {
            value.kind = JsonKind::boolean;
        } else if (!consume_literal("null")) {
            return fault("unknown literal");
        }
        return value;
    }
    default:
        return read_number();
    }
}

// https://www.rfc-editor.org/rfc/rfc8259#section-4:
//   object = begin-object [ member *( value-separator member ) ] end-object
//   member = string name-separator value
// Names are kept as they come, duplicates included (section 4 leaves their
// meaning to the reader; find_member takes the first).
Result<JsonValue> JsonReader::read_object(std::size_t depth) {
    // The outermost value has depth 0 and each container hands depth + 1 to its children, so at
    // most kJsonMaxDepth containers can be nested. This bounds the recursion, and with it the
    // stack, for hostile input too.
    if (depth >= kJsonMaxDepth) return fault("nesting is too deep");
    ++position;  // '{'
    JsonValue object;
    object.kind = JsonKind::object;
    skip_whitespace();
    // The only place where '}' may come without a member before it. After a comma the loop insists
    // on a name, so a trailing comma is an error.
    if (peek() == '}') {
        ++position;
        return object;
    }
    while (true) {
        skip_whitespace();
        if (peek() != '"') return fault("a member name was expected");
        auto name = read_string();
        if (!name) return name.error();
        skip_whitespace();
        if (peek() != ':') return fault("':' was expected");
        ++position;
        auto value = read_value(depth + 1);
        if (!value) return value.error();
        // Members stay in the order of the text, and repeated names are all kept; find_member then
        // returns the first.
        object.members.push_back(JsonMember{std::move(name).value(), std::move(value).value()});
        skip_whitespace();
        if (peek() == ',') {
            ++position;
            continue;
        }
        if (peek() == '}') {
            ++position;
            return object;
        }
        return fault("',' or '}' was expected");
    }
}

// https://www.rfc-editor.org/rfc/rfc8259#section-5:
//   array = begin-array [ value *( value-separator value ) ] end-array
Result<JsonValue> JsonReader::read_array(std::size_t depth) {
    if (depth >= kJsonMaxDepth) return fault("nesting is too deep");
    ++position;  // '['
    JsonValue array;
    array.kind = JsonKind::array;
    // As with objects, only an empty array may close here. In "[1,]" read_value meets the ']' and
    // fails, because no value starts with it.
    skip_whitespace();
    if (peek() == ']') {
        ++position;
        return array;
    }
    while (true) {
        auto item = read_value(depth + 1);
        if (!item) return item.error();
        array.items.push_back(std::move(item).value());
        skip_whitespace();
        if (peek() == ',') {
            ++position;
            continue;
        }
        if (peek() == ']') {
            ++position;
            return array;
        }
        return fault("',' or ']' was expected");
    }
}

Result<char32_t> JsonReader::read_hex_quad() {
    // The position never passes the end of the input, so the subtraction cannot wrap around.
    if (input.size() - position < 4) return fault("\\u needs four hexadecimal digits");
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = input[position++];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<char32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<char32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<char32_t>(c - 'A' + 10);
        else return fault("\\u needs four hexadecimal digits");
    }
    return value;
}

// https://www.rfc-editor.org/rfc/rfc8259#section-7:
//   string = quotation-mark *char quotation-mark
//   char = unescaped /
//       escape (
//           %x22 /          ; "    quotation mark  U+0022
//           %x5C /          ; \    reverse solidus U+005C
//           %x2F /          ; /    solidus         U+002F
//           %x62 /          ; b    backspace       U+0008
//           %x66 /          ; f    form feed       U+000C
//           %x6E /          ; n    line feed       U+000A
//           %x72 /          ; r    carriage return U+000D
//           %x74 /          ; t    tab             U+0009
//           %x75 4HEXDIG )  ; uXXXX                U+XXXX
//   unescaped = %x20-21 / %x23-5B / %x5D-10FFFF
Result<std::string> JsonReader::read_string() {
    ++position;  // opening '"'
    std::string text;
    while (true) {
        if (at_end()) return fault("unterminated string");
        const char c = input[position];
        if (c == '"') {
            ++position;
            return text;
        }
        // The control characters (U+0000 through U+001F) are not unescaped.
        if (static_cast<unsigned char>(c) < 0x20) return fault("control character in a string");
        // Bytes of a multi-byte character can be copied one at a time: all of them are 0x80 or
        // above, so none looks like a quote or a backslash, and parse_json has already checked the
        // sequences.
        if (c != '\\') {
            text.push_back(c);
            ++position;
            continue;
        }
        ++position;
        if (at_end()) return fault("unterminated escape");
        const char escape = input[position++];
        switch (escape) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case '/': text.push_back('/'); break;
        case 'b': text.push_back('\b'); break;
        case 'f': text.push_back('\f'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        case 'u': {
            // "To escape an extended character that is not in the Basic
            // Multilingual Plane, the character is represented as a
            // 12-character sequence, encoding the UTF-16 surrogate pair."
            // A lone surrogate is refused: section 8.2 leaves its behaviour
            // unpredictable, and the text read here must be UTF-8.
            auto unit = read_hex_quad();
            if (!unit) return unit.error();
            char32_t code_point = *unit;
            if (is_low_surrogate(code_point)) return fault("lone low surrogate");
            if (is_high_surrogate(code_point)) {
                if (input.substr(position, 2) != "\\u") return fault("lone high surrogate");
                position += 2;
                auto low = read_hex_quad();
                if (!low) return low.error();
                if (!is_low_surrogate(*low)) return fault("lone high surrogate");
                code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
            }
            append_utf8(text, code_point);
            break;
        }
        default:
            // Goes back to the character after the backslash, so that the error names its byte.
            --position;
            return fault("unknown escape");
        }
    }
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// https://www.rfc-editor.org/rfc/rfc8259#section-6:
//   number = [ minus ] int [ frac ] [ exp ]
//   int = zero / ( digit1-9 *DIGIT ), frac = decimal-point 1*DIGIT,
//   exp = e [ minus / plus ] 1*DIGIT
// Read as an IEEE 754 double, as section 6 expects of good interoperability;
// a number that does not fit one is refused rather than rounded to infinity.
Result<JsonValue> JsonReader::read_number() {
    const std::size_t start = position;
    if (peek() == '-') ++position;
    // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
    // refuses the 1 as unexpected text.
    if (peek() == '0') {
        ++position;
    } else if (is_digit(peek())) {
        while (is_digit(peek())) ++position;
    } else {
        return fault("a value was expected");
    }
    if (peek() == '.') {
        ++position;
        if (!is_digit(peek())) return fault("digits must follow '.'");
        while (is_digit(peek())) ++position;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++position;
        if (peek() == '+' || peek() == '-') ++position;
        if (!is_digit(peek())) return fault("digits must follow the exponent mark");
        while (is_digit(peek())) ++position;
    }
    JsonValue value;
    value.kind = JsonKind::number;
    const char* first = input.data() + start;
    const char* last = input.data() + position;
    // The scan above has already fixed the extent by JSON's own rules, since from_chars alone
    // would also take "inf" and "nan". It must use up the whole extent, and a value too large for
    // a double, such as 1e400, is an error and does not become infinity.
    const auto [end, error] = std::from_chars(first, last, value.number);
    if (error == std::errc::result_out_of_range || (error == std::errc{} && !std::isfinite(value.number))) {
        // Back to the first character, so the error points at the number and not behind it.
        position = start;
        return fault("number out of range");
    }
    if (error != std::errc{} || end != last) {
        position = start;
        return fault("malformed number");
    }
    return value;
}

}  // namespace

// https://www.rfc-editor.org/rfc/rfc8259#section-2: JSON-text = ws value ws
Result<JsonValue> parse_json(std::string_view text) {
    // Section 8.1: "JSON text exchanged between systems that are not part of
    // a closed ecosystem MUST be encoded using UTF-8."
    if (!is_valid_utf8(text)) return make_error("invalid JSON: the text is not UTF-8");
    JsonReader reader{text};
    auto value = reader.read_value(0);
    if (!value) return value;
    reader.skip_whitespace();
    // Only whitespace may follow the value, so "1 2" is refused.
    if (!reader.at_end()) return reader.fault("text after the value");
    return value;
}

// Searches from the front, so the first of several equal names wins. The pointer leads into the
// object and lasts only as long as its members are left alone; anything but an object gives null.
const JsonValue* find_member(const JsonValue& object, std::string_view name) noexcept {
    if (object.kind != JsonKind::object) return nullptr;
    for (const JsonMember& member : object.members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

std::optional<std::int32_t> json_as_int32(const JsonValue& value) noexcept {
    if (value.kind != JsonKind::number) return std::nullopt;
    const double number = value.number;
    // The range test must come before the cast, which is undefined for values that do not fit.
    // Both limits are exact as doubles. The test is on the value and not the spelling, so 1e3 and
    // 2.0 pass while 1.5 does not; NaN fails the last comparison.
    if (number < -2147483648.0 || number > 2147483647.0 || std::trunc(number) != number) return std::nullopt;
    return static_cast<std::int32_t>(number);
}

std::optional<std::uint64_t> json_as_safe_integer(const JsonValue& value) noexcept {
    if (value.kind != JsonKind::number) return std::nullopt;
    const double number = value.number;
    // The upper limit is 2^53 - 1. Beyond it neighbouring integers share a double, so the number
    // in the text could no longer be told for certain.
    if (number < 0 || number > 9007199254740991.0 || std::trunc(number) != number) return std::nullopt;
    return static_cast<std::uint64_t>(number);
}

}  // namespace vanto::web
