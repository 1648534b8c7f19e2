#pragma once

// Who made a page-to-shell call, judged from the Origin header that the web
// engine put on the request. The page cannot set that header (it is a
// forbidden request header), and the engine writes the origin of the frame
// that made the call: a frame of another origin shows its own origin, a
// sandboxed or data: frame shows "null".

#include <string>
#include <string_view>

#include "shell/contract/platform.h"

namespace vanto::shell {

// The origin of the shell's own asset pages, in every window shell.
inline constexpr std::string_view kAssetOrigin = "vanto-asset://localhost";

// `origin` is the header's value, or empty when the request carried none. The
// shell's own asset origin is local; an http(s) origin becomes the URL
// origin + "/" for the permission check; "null", an absent header or anything
// else is a remote page with no URL, which no grant matches.
CallerContext caller_for_origin(std::string_view origin, const std::string& label);

}  // namespace vanto::shell
