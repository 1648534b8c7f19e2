#pragma once

// Which navigation decisions are known to be the top-level document's: a link
// the user follows in that document. The window installs a script of its own
// that names such a link's URL just before the engine asks about it; a
// decision for exactly that URL is then refused or allowed at once, before the
// engine begins the navigation, so the page is left entirely as it was.

#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <utility>

namespace vanto::shell::gtk {

// The script world and message handler the script posts through.
inline constexpr const char* kLinkIntentWorld = "vanto-shell";
inline constexpr const char* kLinkIntentHandler = "vantoLinkIntent";

std::string_view link_intent_script();

// Adds the script and registers its handler on `manager`.
void install_link_intent(WebKitUserContentManager* manager);

// The last link URL the script named; taken by the next navigation decision.
class LinkIntent {
public:
    void remember(std::string url) { url_ = std::move(url); }
    // Whether `decision_url` is the link just named. Either way the intent is
    // used up: an intent the page cancelled later must not match some other
    // frame's navigation afterwards.
    bool take_if_matches(std::string_view decision_url) {
        const std::string named = std::move(url_);
        url_.clear();
        return !named.empty() && named == decision_url;
    }

private:
    std::string url_;
};

}  // namespace vanto::shell::gtk
