#pragma once

// The delivery of shell events into the main window's page, to the
// subscriptions pages made through "plugin:event|listen".

#include <string>
#include <string_view>

#include "shell/contract/event_subscriptions.h"

namespace vanto::shell {

class AppHandle;

// window.__VANTO_BRIDGE__.__emit(<handler>, {"event":<event>,"id":<id>,"payload":<payload>})
std::string event_emit_script(const EventSubscription& subscription, std::string_view payload_json);

// For each subscription to `event`, evaluates its emit script in the main
// window. `payload_json` must be a JSON text; it comes from the shell itself.
void emit_event(const AppHandle& app, std::string_view event, std::string_view payload_json);

}  // namespace vanto::shell
