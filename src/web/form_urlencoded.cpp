/*
 * Splits form-encoded text into decoded name and value pairs and looks a name up among them.
 * Splitting is done on the raw text and decoding on each part afterwards, so an escaped '&' or '='
 * stays inside its name or value.
 */
#include "web/form_urlencoded.h"

#include <algorithm>

#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::web {
namespace {

std::string decode_form_component(std::string_view raw) {
    std::string plus_as_space(raw);
    // Done before percent-decoding, so that "%2B" still yields a real plus sign.
    for (char& c : plus_as_space) {
        if (c == '+') c = ' ';
    }
    return utf8_decode_without_bom(percent_decode(plus_as_space));
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
    std::vector<FormPair> pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        // Without a further '&', find returns npos and the minimum makes the piece run to the end;
        // start then becomes size + 1 and the loop stops.
        const std::size_t end = std::min(input.find('&', start), input.size());
        const std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        // A piece without '=' is all name with an empty value, while "a=b=c" gives the value
        // "b=c".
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
