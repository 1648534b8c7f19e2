#pragma once

// application/x-www-form-urlencoded parsing (WHATWG URL Standard), the way
// the shell reads the query of a URL.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::web {

struct FormPair {
    std::string name;   // decoded, valid UTF-8
    std::string value;  // decoded, valid UTF-8
};

// Every pair of `input`, in order. Takes any bytes: pieces are split on '&'
// (empty ones skipped) and at their first '='; '+' becomes a space, percent
// escapes are decoded, and bytes that are not UTF-8 become U+FFFD.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

// The value of the first pair whose decoded name is exactly `name`, or
// nothing. Later pairs of the same name are never consulted, so a first pair
// that the caller then refuses cannot be overridden by a second one. The view
// points into `pairs`.
std::optional<std::string_view> first_form_value(std::span<const FormPair> pairs, std::string_view name) noexcept;

}  // namespace vanto::web
