#pragma once

// IPv4 hosts as the WHATWG URL Standard reads them: one to four dot-separated
// numbers in decimal, octal ("0" prefix) or hex ("0x" prefix), the last one
// filling the remaining bytes, so "0x7f.1" is 127.0.0.1.

#include <cstdint>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::web {

using Ipv4Address = std::uint32_t;

// The "ends in a number" checker: decides whether a host is to be read as IPv4
// (and then must be one) rather than as a domain.
bool ends_in_a_number(std::string_view input) noexcept;

Result<Ipv4Address> parse_ipv4(std::string_view input);

// Dotted decimal, four parts.
void append_ipv4_serialized(std::string& out, Ipv4Address address);

}  // namespace vanto::web
