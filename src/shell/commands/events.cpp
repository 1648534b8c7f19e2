/*
 * Delivers a shell event to the page by building one script for each matching subscription and
 * evaluating it in the main window.
 */
#include "shell/commands/events.h"

#include "shell/contract/main_window.h"
#include "shell/contract/shell.h"
#include "web/json.h"

namespace vanto::shell {

std::string event_emit_script(const EventSubscription& subscription, std::string_view payload_json) {
    std::string script = "window.__VANTO_BRIDGE__.__emit(";
    script += std::to_string(subscription.handler);
    script += ", {\"event\":";
    // The name is the one given to listen, so it is written as a JSON string literal; the payload
    // is inserted as it stands.
    web::append_json_string_literal(script, subscription.event);
    script += ",\"id\":";
    script += std::to_string(subscription.id);
    script += ",\"payload\":";
    script += payload_json;
    script += "})";
    return script;
}

void emit_event(const AppHandle& app, std::string_view event, std::string_view payload_json) {
    // This is a copy, so the subscription lock is not held while scripts run.
    const auto subscriptions = app.events().subscribers(event);
    if (subscriptions.empty()) return;
    const auto window = app.window(kMainWindowLabel);
    if (!window) return;
    for (const EventSubscription& subscription : subscriptions) {
        (void)window->eval(event_emit_script(subscription, payload_json));
    }
}

}  // namespace vanto::shell
