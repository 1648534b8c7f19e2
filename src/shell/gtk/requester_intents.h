#pragma once

// Which document a WebKitGTK permission request comes from. The engine's
// requests do not say, so a script of the shell's in every document names its
// document just before each call that may bring one, and reports the call
// answered afterwards (requester_intents.js; what the shell makes of them:
// requester_namings.h). It speaks over the bridge's transport, whose requests
// carry the Origin the engine wrote: a frame cannot pass itself off as another
// origin. A frame that gets past the script (a pristine copy of the call from
// another document) makes a request no one named, which is taken for an
// unknown frame's, or one another document's naming fits, which is asked
// about under the least trusted name.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/rules/requester_namings.h"

namespace vanto::shell::gtk {

// The transport's command for the script's messages; it never reaches the page commands.
inline constexpr std::string_view kRequesterIntentCommand = "__VANTO_CAPABILITY__|intent";

// One message of the script from a document of `origin`: a naming
// {"kind": ..., "top": bool, "activation": bool, "document": ..., "call": n}, or
// a call answered {"settled": n, "document": ...}.
struct RequesterMessage {
    std::optional<Naming> naming;
    std::optional<Naming> settled;  // its origin, document and call
};
std::optional<RequesterMessage> read_requester_message(std::string_view origin, std::string_view body,
                                                       std::chrono::milliseconds now);

std::string_view requester_intents_script();

}  // namespace vanto::shell::gtk
