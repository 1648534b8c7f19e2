/*
 * Turns the text of a URL host into its serialised form at the end of a caller's string and tells
 * which kind it was. A leading '[' picks the IPv6 path before is_opaque is even looked at; after
 * that the flag chooses between percent-encoding and the domain path. A domain is written out in
 * ASCII first, and that output is then read back to see whether it is really an IPv4 address.
 */
#include "web/host_parser.h"

#include "web/domain_to_ascii.h"
#include "web/host_code_points.h"
#include "web/ipv4.h"
#include "web/ipv6.h"
#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::web {
namespace {

Result<HostKind> append_parsed_ipv6_host(std::string& out, std::string_view input) {
    if (input.size() < 2 || input.back() != ']') return make_error("IPv6 host is missing its closing ']'");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    out.push_back('[');
    append_ipv6_serialized(out, *address);
    out.push_back(']');
    return HostKind::ipv6;
}

Result<HostKind> append_parsed_opaque_host(std::string& out, std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) return make_error("opaque host contains a forbidden code point");
    }
    append_percent_encoded(out, input, PercentEncodeSet::c0_control);
    return input.empty() ? HostKind::empty : HostKind::opaque;
}

Result<HostKind> append_parsed_domain_host(std::string& out, std::string_view input) {
    if (input.empty()) return make_error("host is empty");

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

    const std::size_t begin = out.size();
    if (auto ascii = append_domain_to_ascii(out, domain, false); !ascii) return ascii.error();

    const std::string_view ascii_domain = std::string_view(out).substr(begin);
    if (!ends_in_a_number(ascii_domain)) return HostKind::domain;
    auto address = parse_ipv4(ascii_domain);
    out.resize(begin);
    if (!address) return address.error();
    append_ipv4_serialized(out, *address);
    return HostKind::ipv4;
}

}  // namespace

Result<HostKind> append_parsed_host(std::string& out, std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') return append_parsed_ipv6_host(out, input);
    if (is_opaque) return append_parsed_opaque_host(out, input);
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
