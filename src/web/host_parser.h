#pragma once

// The host parser of the WHATWG URL Standard: a host is a domain, an IPv4 or
// IPv6 address, an opaque host (for non-special schemes) or empty.

#include <cstdint>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::web {

enum class HostKind : std::uint8_t {
    domain,
    ipv4,
    ipv6,
    opaque,
    empty,
};

struct Host {
    HostKind kind = HostKind::empty;
    std::string serialized;  // IPv6 in brackets
};

// Parses `input` and appends the serialised host to `out`; on failure `out` is
// left as it was. `is_opaque` is true for hosts of non-special URLs.
Result<HostKind> append_parsed_host(std::string& out, std::string_view input, bool is_opaque);
Result<Host> parse_host(std::string_view input, bool is_opaque);

}  // namespace vanto::web
