#pragma once

// UTF-8 handling that the URL parser needs at its edges: a URL is a string of
// Unicode scalar values, so bytes that are not UTF-8 are first turned into
// U+FFFD the way the WHATWG Encoding Standard's UTF-8 decoder does.

#include <string>
#include <string_view>

namespace vanto::web {

bool is_ascii(std::string_view text) noexcept;
bool is_valid_utf8(std::string_view text) noexcept;

// "UTF-8 decode without BOM", re-encoded as UTF-8: well-formed sequences are
// kept byte for byte, each maximal ill-formed subpart becomes U+FFFD.
std::string utf8_decode_without_bom(std::string_view bytes);

}  // namespace vanto::web
