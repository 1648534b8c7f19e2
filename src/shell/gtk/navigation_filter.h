#pragma once

// Keeps a web view's top-level document inside a navigation scope.
//
// WebKitGTK asks the shell about every navigation, sub-frames' included, and
// does not say which frame is navigating. Its content rule lists do know: a
// rule can be limited to top-frame document loads. So the window lets every
// navigation proceed, and a rule list blocks the top-level document loads that
// fall outside the scope before any request is made; the window then hands the
// blocked URL to its navigation hook (which opens it outside or starts the
// sign-in) through the load failure the engine reports.
//
// The price, against a refusal at decision time: by the time the rule list
// stops it, the engine has begun the navigation, so the page has had its
// "beforeunload" and its requests still in flight are cancelled, as they are
// when a browser leaves a page. The page itself stays. Links followed in the
// top-level document avoid that price (see link_intent.h).

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/rules/navigation_scope.h"
#include "web/result.h"

namespace vanto::shell::gtk {

// The error WebKit reports, in WEBKIT_POLICY_ERROR, for a load a content rule
// list blocked. WebKitGTK's enum does not name it.
inline constexpr int kBlockedByContentRule = 104;

// The rule list, in WebKit's content-blocker JSON: block every top-frame
// document load, then lift the block for what the scope contains.
std::string navigation_filter_rules(const NavigationScope& scope);

struct FilterUnref {
    void operator()(WebKitUserContentFilter* filter) const noexcept {
        if (filter != nullptr) webkit_user_content_filter_unref(filter);
    }
};
using FilterPtr = std::unique_ptr<WebKitUserContentFilter, FilterUnref>;

// The stored list's name: `stem` and a digest of the rule source, so that a
// stored list is only ever the compiled form of the source it is named for.
std::string navigation_filter_identifier(std::string_view stem, std::string_view rules);

// The scope's compiled rule list: loaded from `store` when this very source was
// compiled before, else compiled and stored there (lists of an older source
// under `stem` are then removed). `done` runs on the user-interface thread with
// the filter or the reason there is none.
void prepare_navigation_filter(WebKitUserContentFilterStore* store, const std::string& stem,
                               const NavigationScope& scope, std::function<void(Result<FilterPtr>)> done);

}  // namespace vanto::shell::gtk
