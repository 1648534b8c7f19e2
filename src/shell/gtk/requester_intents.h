#pragma once

// Which document a WebKitGTK permission request comes from. The engine's
// requests do not say, so a script of the shell's in every document names its
// document just before each call that may bring one (requester_intents.js).
// It names it over the bridge's transport, whose requests carry the Origin the
// engine wrote: a frame cannot pass itself off as another origin. The next
// request of the same kind is taken to be that document's. A frame that gets
// past the script (a pristine copy of the call from another document) makes a
// request no one named, which is taken for an unknown frame's.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "shell/rules/permission_policy.h"

namespace vanto::shell::gtk {

// The transport's command for a naming; it never reaches the page commands.
inline constexpr std::string_view kRequesterIntentCommand = "__VANTO_CAPABILITY__|intent";
// A naming no request followed (the engine refused the call itself, or had granted it before) goes stale.
inline constexpr std::chrono::milliseconds kIntentLifetime{10000};
inline constexpr std::size_t kIntentsKept = 64;

struct RequesterIntent {
    CapabilityKind kind = CapabilityKind::other;
    std::string origin;
    bool top_level = false;
    bool user_activation = false;
    std::chrono::milliseconds at{0};
};

// The script's body {"kind": ..., "top": bool, "activation": bool} from a
// document of `origin`; nothing for anything else.
std::optional<RequesterIntent> read_requester_intent(std::string_view origin, std::string_view body,
                                                     std::chrono::milliseconds now);

class RequesterIntents {
public:
    void note(RequesterIntent intent);
    // The oldest live naming for a request of `kind`: one of the same kind
    // first, else (for a camera or microphone) one for the other capture kinds.
    std::optional<RequesterIntent> take(CapabilityKind kind, std::chrono::milliseconds now);

private:
    std::deque<RequesterIntent> intents_;
};

std::string_view requester_intents_script();

}  // namespace vanto::shell::gtk
