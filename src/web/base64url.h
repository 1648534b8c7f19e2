#pragma once

// base64url without padding (RFC 4648 section 5): the alphabet that is safe in
// a URL path or query, as the S256 proof key exchange of RFC 7636 requires.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vanto::web {

// Number of characters that encoding `byte_count` bytes produces (no '=').
constexpr std::size_t base64url_encoded_length(std::size_t byte_count) noexcept {
    return byte_count / 3 * 4 + (byte_count % 3 == 0 ? 0 : byte_count % 3 + 1);
}

void append_base64url(std::string& out, std::span<const unsigned char> bytes);
std::string base64url_encode(std::span<const unsigned char> bytes);
std::string base64url_encode(std::string_view bytes);

}  // namespace vanto::web
