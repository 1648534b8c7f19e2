#pragma once

// IPv6 hosts as the WHATWG URL Standard reads and writes them: eight 16-bit
// pieces, "::" compression, an optional dotted IPv4 tail; serialised in lower
// case with the first longest run of two or more zero pieces compressed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::web {

using Ipv6Address = std::array<std::uint16_t, 8>;

// `input` is the text between the brackets.
Result<Ipv6Address> parse_ipv6(std::string_view input);

// Without the brackets.
void append_ipv6_serialized(std::string& out, const Ipv6Address& address);

}  // namespace vanto::web
