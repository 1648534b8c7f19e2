#pragma once

// The ASCII code point classes that the URL algorithms are written in
// (WHATWG Infra), on single bytes of UTF-8 text.

namespace vanto::web {

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper_alpha(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower_alpha(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) noexcept { return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c); }
constexpr bool is_ascii_alphanumeric(char c) noexcept { return is_ascii_alpha(c) || is_ascii_digit(c); }

constexpr bool is_ascii_hex_digit(char c) noexcept {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Value of an ASCII hex digit; only meaningful where is_ascii_hex_digit(c).
constexpr unsigned hex_digit_value(char c) noexcept {
    if (is_ascii_digit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

constexpr char to_ascii_lower(char c) noexcept {
    return is_ascii_upper_alpha(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// C0 control or space: what the URL parser trims from both ends of its input.
constexpr bool is_c0_control_or_space(char c) noexcept {
    return static_cast<unsigned char>(c) <= 0x20;
}

constexpr bool is_ascii_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace vanto::web
