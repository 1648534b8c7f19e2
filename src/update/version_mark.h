#pragma once

// The version an executable carries as plain bytes, so that a running shell
// can tell which version replaced it on disk without running the new file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The executable holds VANTO_VERSION_MARK_PREFIX followed by its version and a
// NUL; a macro, so that the launcher can spell the mark as one literal.
#define VANTO_VERSION_MARK_PREFIX "\x01vanto-version="

namespace vanto::shell {

inline constexpr std::string_view kVersionMarkPrefix = VANTO_VERSION_MARK_PREFIX;

// The longest version a mark may carry; a longer run of bytes is no mark.
inline constexpr std::size_t kMaxMarkedVersionLength = 64;

// The version of the first mark in `bytes` that is followed by a semantic
// version and a NUL; nothing when there is none.
std::optional<std::string> find_version_mark(std::string_view bytes);

}  // namespace vanto::shell
