#pragma once

// The top-level destinations a window's navigation hook allows without a side
// effect, written as data. An engine that cannot tell at decision time whether
// a navigation is its top-level document's or a sub-frame's keeps the top-level
// document inside this scope by its own means, and asks the hook only about
// what falls outside it.

#include <string>

#include "web/url.h"

namespace vanto::shell {

struct NavigationScope {
    // https URLs of exactly this host (any port, any user information)...
    std::string https_host;
    // ...except those whose serialised path is exactly this one.
    std::string https_excluded_path;
    // blob: URLs whose origin (that of the URL inside them) is exactly this
    // serialised origin; none when empty.
    std::string blob_origin;
};

bool in_navigation_scope(const NavigationScope& scope, const web::Url& url) noexcept;

}  // namespace vanto::shell
