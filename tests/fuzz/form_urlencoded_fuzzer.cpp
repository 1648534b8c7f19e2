// The form-urlencoded parser on any bytes: every name and value is UTF-8, and
// the first value of a name is the value of that name's first pair.

#include "fuzz_support.h"
#include "web/form_urlencoded.h"
#include "web/url_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vanto::fuzz::require;
    const std::string_view input = vanto::fuzz::as_text(data, size);
    const auto pairs = vanto::web::parse_form_urlencoded(input);

    std::size_t non_empty_pieces = 0;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos) end = input.size();
        if (end > start) ++non_empty_pieces;
        start = end + 1;
    }
    require(pairs.size() == non_empty_pieces, "one pair for each non-empty piece between '&'", input);

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        require(vanto::web::is_valid_utf8(pairs[i].name) && vanto::web::is_valid_utf8(pairs[i].value),
                "names and values are UTF-8", input);
        const auto first = vanto::web::first_form_value(pairs, pairs[i].name);
        require(first.has_value(), "every name is found", input);
        std::size_t j = 0;
        while (pairs[j].name != pairs[i].name) ++j;
        require(*first == pairs[j].value, "the first pair of a name gives its value", input);
    }
    return 0;
}
