#pragma once

// Semantic Versioning 2.0.0: the version text of the package information.

#include "web/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vanto::web {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated identifiers after '-' and after '+', without those
    // signs; empty when the version has none.
    std::string pre_release;
    std::string build;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// The whole text must be one <valid semver> of the grammar, nothing before or
// after it: no "v" prefix, no whitespace, no leading zeros in numeric
// identifiers, and major, minor and patch must fit in 64 bits.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence (section 11 of the standard): major, minor and patch as numbers,
// a pre-release below its release, pre-release identifiers compared one by
// one (numeric ones as numbers and below alphanumeric ones, a shorter list
// below a longer one it begins). Build metadata takes no part, so two
// versions that differ only in it are equivalent.
std::strong_ordering precedence(const SemanticVersion& a, const SemanticVersion& b) noexcept;

}  // namespace vanto::web
