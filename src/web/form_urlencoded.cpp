#include "web/form_urlencoded.h"

#include <algorithm>

#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::web {
namespace {

// https://url.spec.whatwg.org/#concept-urlencoded-parser, steps 3.4 and 3.5
// for one of name and value.
std::string decode_form_component(std::string_view raw) {
    // 3.4. Replace any 0x2B (+) in name and value with 0x20 (SP).
    std::string plus_as_space(raw);
    // Done before percent-decoding, so that "%2B" still yields a real plus sign.
    for (char& c : plus_as_space) {
        if (c == '+') c = ' ';
    }
    // 3.5. Let nameString and valueString be the result of running UTF-8
    //      decode without BOM on the percent-decoding of name and value,
    //      respectively.
    return utf8_decode_without_bom(percent_decode(plus_as_space));
}

}  // namespace

// https://url.spec.whatwg.org/#concept-urlencoded-parser
std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
    // 2. Let output be an initially empty list of name-value tuples where both
    //    name and value hold a string.
    std::vector<FormPair> pairs;
    std::size_t start = 0;
    // 1. Let sequences be the result of splitting input on 0x26 (&).
    // 3. For each byte sequence bytes in sequences:
    while (start <= input.size()) {
        // Without a further '&', find returns npos and the minimum makes the piece run to the end;
        // start then becomes size + 1 and the loop stops.
        const std::size_t end = std::min(input.find('&', start), input.size());
        const std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        // 3.1. If bytes is the empty byte sequence, then continue.
        if (piece.empty()) continue;
        // 3.2. If bytes contains a 0x3D (=), then let name be the bytes from
        //      the start of bytes up to but excluding its first 0x3D (=), and
        //      let value be the bytes, if any, after the first 0x3D (=) up to
        //      the end of bytes.
        // 3.3. Otherwise, let name have the value of bytes and let value be
        //      the empty byte sequence.
        const std::size_t equals = piece.find('=');
        // A piece without '=' is all name with an empty value, while "a=b=c" gives the value
        // "b=c".
        const std::string_view name = piece.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        // 3.6. Append (nameString, valueString) to output.
        pairs.push_back({decode_form_component(name), decode_form_component(value)});
    }
    // 4. Return output.
    return pairs;
}

std::optional<std::string_view> first_form_value(std::span<const FormPair> pairs, std::string_view name) noexcept {
    for (const FormPair& pair : pairs) {
        if (pair.name == name) return std::string_view(pair.value);
    }
    return std::nullopt;
}

}  // namespace vanto::web
