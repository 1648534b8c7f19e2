#include "web/host_parser.h"

#include "web/domain_to_ascii.h"
#include "web/host_code_points.h"
#include "web/ipv4.h"
#include "web/ipv6.h"
#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::web {
namespace {

// https://url.spec.whatwg.org/#concept-host-parser, step 1, written out
// serialized (https://url.spec.whatwg.org/#concept-host-serializer, step 2).
Result<HostKind> append_parsed_ipv6_host(std::string& out, std::string_view input) {
    // 1.1. If input does not end with U+005D (]), IPv6-unclosed validation
    //      error, return failure.
    if (input.size() < 2 || input.back() != ']') return make_error("IPv6 host is missing its closing ']'");
    // 1.2. Return the result of IPv6 parsing input with its leading U+005B ([)
    //      and trailing U+005D (]) removed.
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    // Host serializer 2: U+005B ([), followed by the result of running the
    // IPv6 serializer on host, followed by U+005D (]).
    out.push_back('[');
    append_ipv6_serialized(out, *address);
    out.push_back(']');
    return HostKind::ipv6;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
Result<HostKind> append_parsed_opaque_host(std::string& out, std::string_view input) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point
    //    validation error, return failure.
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) return make_error("opaque host contains a forbidden code point");
    }
    // 2. and 3. report validation errors only.
    // 4. Return the result of running UTF-8 percent-encode on input using the
    //    C0 control percent-encode set.
    append_percent_encoded(out, input, PercentEncodeSet::c0_control);
    return input.empty() ? HostKind::empty : HostKind::opaque;
}

// https://url.spec.whatwg.org/#concept-host-parser, steps 3 to 8, written
// out serialized (https://url.spec.whatwg.org/#concept-host-serializer).
Result<HostKind> append_parsed_domain_host(std::string& out, std::string_view input) {
    // 3. Assert: input is not the empty string. (The basic URL parser never
    //    asks for an empty one; any other caller gets a failure.)
    if (input.empty()) return make_error("host is empty");

    // 4. Let domain be the result of running UTF-8 decode without BOM on the
    //    percent-decoding of input.
    // Percent-decoding and UTF-8 decoding change nothing in plain ASCII text,
    // which most hosts are; skip both copies then.
    std::string decoded;
    // Views either the input or the decoded copy, so the copy is declared outside the branch to
    // outlive it.
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos || !is_ascii(input)) {
        decoded = utf8_decode_without_bom(percent_decode(input));
        domain = decoded;
    }

    // 5. Let asciiDomain be the result of running domain to ASCII with domain
    //    and false.
    const std::size_t begin = out.size();
    // 6. If asciiDomain is failure, then return failure.
    if (auto ascii = append_domain_to_ascii(out, domain, false); !ascii) return ascii.error();

    const std::string_view ascii_domain = std::string_view(out).substr(begin);
    // 8. Return asciiDomain (host serializer 3: a domain is its own
    //    serialization).
    if (!ends_in_a_number(ascii_domain)) return HostKind::domain;
    // 7. If asciiDomain ends in a number, then return the result of IPv4
    //    parsing asciiDomain.
    auto address = parse_ipv4(ascii_domain);
    out.resize(begin);
    if (!address) return address.error();
    // Host serializer 1: the result of running the IPv4 serializer on host.
    append_ipv4_serialized(out, *address);
    return HostKind::ipv4;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
Result<HostKind> append_parsed_host(std::string& out, std::string_view input, bool is_opaque) {
    // 1. If input starts with U+005B ([), then: ... an IPv6 address.
    if (!input.empty() && input.front() == '[') return append_parsed_ipv6_host(out, input);
    // 2. If isOpaque is true, then return the result of opaque-host parsing
    //    input.
    if (is_opaque) return append_parsed_opaque_host(out, input);
    // 3. to 8.: a domain, or an IPv4 address.
    return append_parsed_domain_host(out, input);
}

Result<Host> parse_host(std::string_view input, bool is_opaque) {
    Host host;
    auto kind = append_parsed_host(host.serialized, input, is_opaque);
    if (!kind) return kind.error();
    host.kind = *kind;
    return host;
}

}  // namespace vanto::web
