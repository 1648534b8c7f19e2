#pragma once

// URL patterns (WHATWG URL Pattern Standard), in the form the shell needs:
// every component is fixed text and full wildcards ('*'), for instance
// "https://vanto.app/*". Named groups, regular expressions, group braces,
// modifiers and the ignoreCase option are outside that form; a pattern that
// uses them fails to compile with an error that starts with
// kUrlPatternUnsupported, never with a pattern that would match otherwise.

#include "web/result.h"
#include "web/url.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::web {

enum class UrlPatternComponent : std::uint8_t { protocol, username, password, hostname, port, pathname, search, hash };
inline constexpr std::size_t kUrlPatternComponentCount = 8;

inline constexpr std::string_view kUrlPatternUnsupported = "unsupported URL pattern";
inline constexpr std::string_view kUrlPatternInvalid = "invalid URL pattern";

// The dictionary form of a pattern or of a URL to test (URLPatternInit):
// each component present or absent, and an optional base URL.
struct UrlPatternInit {
    std::array<std::optional<std::string>, kUrlPatternComponentCount> components;
    std::optional<std::string> base_url;
};

enum class UrlPatternPartType : std::uint8_t { fixed_text, full_wildcard };

struct UrlPatternPart {
    UrlPatternPartType type = UrlPatternPartType::fixed_text;
    std::string value;   // fixed text, canonical
    std::string prefix;  // the '/' that a pathname wildcard takes with it, or empty
};

struct UrlPatternComponentPattern {
    std::vector<UrlPatternPart> parts;
    std::string pattern_string;  // the canonical pattern text, as the standard writes it back
    // The fixed text around the wildcards: one more entry than wildcards.
    std::vector<std::string> fixed_runs;
};

struct UrlPattern {
    std::array<UrlPatternComponentPattern, kUrlPatternComponentCount> components;
};

// A constructor string such as "https://vanto.app/*", optionally resolved
// against a base URL. Components the string leaves out are filled in as the
// standard does: empty where it implies them, '*' otherwise.
Result<UrlPattern> compile_url_pattern(std::string_view constructor_string,
                                       std::optional<std::string_view> base_url = std::nullopt);
Result<UrlPattern> compile_url_pattern(const UrlPatternInit& init);

const UrlPatternComponentPattern& url_pattern_component(const UrlPattern& pattern,
                                                        UrlPatternComponent component) noexcept;

// Whether every component of `url` matches. Allocates nothing.
bool url_pattern_matches(const UrlPattern& pattern, const Url& url) noexcept;

struct UrlPatternComponentResult {
    std::string input;
    std::vector<std::string> groups;  // the wildcards' text, in order ("0", "1", ...)
};

struct UrlPatternResult {
    std::array<UrlPatternComponentResult, kUrlPatternComponentCount> components;
};

// The standard's exec(): the components and what each wildcard took, or
// nothing when the URL does not match. A dictionary input whose components
// cannot be canonicalised does not match.
std::optional<UrlPatternResult> url_pattern_exec(const UrlPattern& pattern, const Url& url);
std::optional<UrlPatternResult> url_pattern_exec(const UrlPattern& pattern, const UrlPatternInit& input);

}  // namespace vanto::web
