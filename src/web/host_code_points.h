#pragma once

// The code points that may not appear in a host (WHATWG URL Standard, "Hosts").

namespace vanto::web {

constexpr bool is_forbidden_host_code_point(char c) noexcept {
    switch (c) {
        case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// A domain is stricter still: no C0 control, no '%' and no DEL either.
constexpr bool is_forbidden_domain_code_point(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

}  // namespace vanto::web
