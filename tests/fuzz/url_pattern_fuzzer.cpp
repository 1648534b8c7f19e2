// URL patterns on any bytes: a constructor string (and, after a NUL, a base
// URL and a URL to test). A compiled pattern's exec() finds a match exactly
// when the allocation-free matcher does, and what the wildcards took, put
// back between the fixed runs, is the component's input again.

#include <optional>
#include <string>

#include "fuzz_support.h"
#include "web/url_pattern.h"

namespace {

using namespace vanto::web;
using vanto::fuzz::require;

void check_against(const UrlPattern& pattern, const Url& url, std::string_view input) {
    const bool matches = url_pattern_matches(pattern, url);
    const auto result = url_pattern_exec(pattern, url);
    require(matches == result.has_value(), "exec and the matcher agree", input);
    if (!result) return;
    for (std::size_t c = 0; c < kUrlPatternComponentCount; ++c) {
        const auto& component = pattern.components[c];
        const auto& taken = result->components[c];
        require(taken.groups.size() + 1 == component.fixed_runs.size(), "one group for each wildcard", input);
        std::string joined = component.fixed_runs[0];
        for (std::size_t g = 0; g < taken.groups.size(); ++g) joined += taken.groups[g] + component.fixed_runs[g + 1];
        require(joined == taken.input, "fixed runs and groups rebuild the component", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = vanto::fuzz::split_at_nul(vanto::fuzz::as_text(data, size));
    const std::string_view input = vanto::fuzz::as_text(data, size);
    std::optional<std::string_view> base;
    if (pieces.size() > 1 && !pieces[1].empty()) base = pieces[1];

    auto pattern = compile_url_pattern(pieces[0], base);
    if (!pattern) {
        const std::string& message = pattern.error().message;
        require(message.starts_with(kUrlPatternUnsupported) || message.starts_with(kUrlPatternInvalid),
                "a refusal says unsupported or invalid", input);
        return 0;
    }
    for (std::size_t c = 0; c < kUrlPatternComponentCount; ++c) {
        const auto& component = url_pattern_component(*pattern, static_cast<UrlPatternComponent>(c));
        require(component.fixed_runs.size() >= 1, "a component has fixed text around its wildcards", input);
    }
    for (const char* text : {"https://vanto.app/app?x=1#y", "vanto://auth?code=abc", "http://127.0.0.1:8080/"}) {
        auto url = parse_url(text);
        require(url.ok(), "fixed URL parses");
        check_against(*pattern, *url, input);
    }
    if (pieces.size() > 2) {
        if (auto url = parse_url(pieces[2])) check_against(*pattern, *url, input);
    }
    return 0;
}
