#include "web/url.h"

namespace vanto::web {
namespace {

std::string_view slice(std::string_view text, std::uint32_t begin, std::uint32_t end) noexcept {
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view Url::scheme() const noexcept { return slice(href_, 0, components_.scheme_end); }

std::string_view Url::username() const noexcept {
    return slice(href_, components_.username_begin, components_.username_end);
}

std::string_view Url::password() const noexcept {
    return slice(href_, components_.password_begin, components_.password_end);
}

std::string_view Url::host() const noexcept { return slice(href_, components_.host_begin, components_.host_end); }

std::optional<std::uint16_t> Url::port() const noexcept {
    if (components_.port == UrlComponents::absent) return std::nullopt;
    return static_cast<std::uint16_t>(components_.port);
}

std::string_view Url::path() const noexcept { return slice(href_, components_.path_begin, components_.path_end); }

std::optional<std::string_view> Url::query() const noexcept {
    if (components_.query_begin == UrlComponents::absent) return std::nullopt;
    const auto end = components_.fragment_begin == UrlComponents::absent
                         ? static_cast<std::uint32_t>(href_.size())
                         : components_.fragment_begin - 1;
    return slice(href_, components_.query_begin, end);
}

std::optional<std::string_view> Url::fragment() const noexcept {
    if (components_.fragment_begin == UrlComponents::absent) return std::nullopt;
    return std::string_view(href_).substr(components_.fragment_begin);
}

std::string Url::origin() const {
    switch (components_.scheme_type) {
        case SchemeType::http:
        case SchemeType::https:
        case SchemeType::ws:
        case SchemeType::wss:
        case SchemeType::ftp: {
            std::string origin;
            origin.reserve(components_.scheme_end + 3 + host().size() + 6);
            origin.append(scheme()).append("://").append(host());
            if (auto explicit_port = port()) origin.append(":").append(std::to_string(*explicit_port));
            return origin;
        }
        case SchemeType::file:
            // Left to the implementation by the standard; an opaque origin is
            // the safe choice, as no two files then count as same-origin.
            return "null";
        case SchemeType::not_special:
            break;
    }
    // A blob URL without a blob URL store entry has the origin of the URL in
    // its path when that is an http or https URL.
    if (scheme() == "blob") {
        auto inner = parse_url(path());
        if (inner && (inner->scheme_type() == SchemeType::http || inner->scheme_type() == SchemeType::https)) {
            return inner->origin();
        }
    }
    return "null";
}

}  // namespace vanto::web
