#pragma once

// The percent-encode sets and the percent-encoding and -decoding algorithms of
// the WHATWG URL Standard ("Percent-encoded bytes"). Input text is UTF-8, so
// UTF-8 percent-encoding a code point is percent-encoding each of its bytes;
// every set contains all bytes from 0x7F up, and so every non-ASCII byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vanto::web {

// fragment and query both add space, '"', '<' and '>' to c0_control, and
// then '`' and '#' respectively; special_query is query plus '\''; path
// contains fragment and query, and from path on each set contains the one
// before it.
// application/x-www-form-urlencoded is named form_urlencoded.
enum class PercentEncodeSet : std::uint8_t {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
    form_urlencoded,
};

bool in_percent_encode_set(PercentEncodeSet set, unsigned char byte) noexcept;

// Index of the first byte of `input` that `set` encodes, or npos. Lets callers
// copy clean input in one step.
std::size_t find_first_to_percent_encode(std::string_view input, PercentEncodeSet set) noexcept;

// Appends `input` with every byte of `set` written as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set);
std::string percent_encode(std::string_view input, PercentEncodeSet set);

// Percent-decodes `input` (WHATWG URL "percent-decode"): "%" followed by two
// hex digits becomes that byte; any other "%" stays as it is. The result is a
// byte string and may hold NULs or invalid UTF-8.
void append_percent_decoded(std::string& out, std::string_view input);
std::string percent_decode(std::string_view input);

}  // namespace vanto::web
