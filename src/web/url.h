#pragma once

// A parsed URL (WHATWG URL Standard). The record is kept the way it is
// serialised: one href buffer and the offsets of its components, so reading
// any component is a view into that buffer and a copy is one string copy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/result.h"
#include "web/url_scheme.h"

namespace vanto::web {

// Where each component sits in the href. An absent query or fragment has
// the offset `absent`; a null host has has_host == false and an empty range.
struct UrlComponents {
    static constexpr std::uint32_t absent = UINT32_MAX;

    std::uint32_t scheme_end = 0;  // the ':' after the scheme
    std::uint32_t username_begin = 0;
    std::uint32_t username_end = 0;
    std::uint32_t password_begin = 0;
    std::uint32_t password_end = 0;
    std::uint32_t host_begin = 0;
    std::uint32_t host_end = 0;
    std::uint32_t path_begin = 0;
    std::uint32_t path_end = 0;
    std::uint32_t query_begin = absent;     // just after '?'
    std::uint32_t fragment_begin = absent;  // just after '#'
    std::uint32_t port = absent;            // absent also when it is the scheme's default
    SchemeType scheme_type = SchemeType::not_special;
    bool has_host = false;
    bool has_opaque_path = false;
};

class Url {
public:
    std::string_view href() const noexcept { return href_; }           // full serialisation
    std::string_view scheme() const noexcept;                            // lower case, without ':'
    std::string_view username() const noexcept;
    std::string_view password() const noexcept;
    bool has_host() const noexcept { return components_.has_host; }     // host is non-null
    std::string_view host() const noexcept;                              // "" when null; IPv6 in brackets
    std::optional<std::uint16_t> port() const noexcept;                  // null when default or absent
    std::string_view path() const noexcept;                              // as `pathname`
    bool has_opaque_path() const noexcept { return components_.has_opaque_path; }
    std::optional<std::string_view> query() const noexcept;             // without '?', nullopt when null
    std::optional<std::string_view> fragment() const noexcept;          // without '#', nullopt when null
    std::string origin() const;                                          // "null" when opaque
    bool is_special() const noexcept { return web::is_special(components_.scheme_type); }
    SchemeType scheme_type() const noexcept { return components_.scheme_type; }

private:
    friend class UrlParser;
    Url(std::string href, const UrlComponents& components) : href_(std::move(href)), components_(components) {}

    std::string href_;
    UrlComponents components_;
};

// The basic URL parser, without state override. `input` may be any bytes:
// text that is not UTF-8 is read with U+FFFD in place of each bad sequence.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace vanto::web
