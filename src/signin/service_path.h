#pragma once

// Which text, appended to the service's origin, names a page of that origin
// and of no other: the one rule for every page the shell is told to open from
// outside (the page after sign-in, a page a link asks for).

#include <cstddef>
#include <string_view>

namespace vanto::signin {

// Longer than any page of the service; a link or a query that reaches it is
// no page address anyone wrote by hand.
inline constexpr std::size_t kMaxServicePathLength = 2048;

// The page the shell falls back to when a path is refused.
inline constexpr std::string_view kDefaultServicePath = "/app";

// Whether `path` (a path, optionally followed by its query and fragment) keeps
// the service's origin when a browser resolves it against that origin: it
// starts with one '/' and holds no backslash and no control character, as
// written and in every form percent-decoding gives it (a server, a proxy or a
// redirect may decode it again), and it is at most kMaxServicePathLength
// bytes. "//host", "/\host" and "/<tab>/host" name another host (URL parsers
// read a backslash as a slash in http(s) URLs and drop tabs and line breaks);
// a path that starts with '/' has no scheme.
bool is_service_path(std::string_view path);

}  // namespace vanto::signin
