/*
 * Fills the two placeholders of the page script in two passes, each building a new string. The
 * version pass also reads the inserted OS name, so a "__VERSION__" inside that name would be
 * replaced too.
 */
#include "bridge/page_script.h"

namespace vanto::bridge {

namespace {

// The placeholder must not be empty: find would then match at start each time and the loop would
// never end.
std::string replace_every(std::string_view text, std::string_view placeholder, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t hit = text.find(placeholder, start);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(start, hit - start));
        out.append(replacement);
        // Continues behind the placeholder in the source text, so a replacement that contains the
        // placeholder is not searched again.
        start = hit + placeholder.size();
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace

std::string prepare_page_script(std::string_view script, std::string_view os_name, std::string_view version) {
    return replace_every(replace_every(script, "__PLATFORM__", os_name), "__VERSION__", version);
}

}  // namespace vanto::bridge
