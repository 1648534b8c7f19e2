#include "shell/commands/events.h"

#include <algorithm>

#include "shell/contract/main_window.h"
#include "shell/contract/shell.h"
#include "web/json.h"

namespace vanto::shell {

std::uint64_t EventSubscriptions::listen(std::string event, std::uint64_t handler) {
    std::lock_guard hold(lock_);
    const std::uint64_t id = next_id_++;
    subscriptions_.push_back(EventSubscription{id, std::move(event), handler});
    if (subscriptions_.size() > kMaxEventSubscriptions) subscriptions_.pop_front();
    return id;
}

void EventSubscriptions::unlisten(std::string_view event, std::uint64_t id) {
    std::lock_guard hold(lock_);
    std::erase_if(subscriptions_, [&](const EventSubscription& subscription) {
        return subscription.id == id && subscription.event == event;
    });
}

std::vector<EventSubscription> EventSubscriptions::subscribers(std::string_view event) const {
    std::vector<EventSubscription> found;
    std::lock_guard hold(lock_);
    for (const EventSubscription& subscription : subscriptions_) {
        if (subscription.event == event) found.push_back(subscription);
    }
    return found;
}

std::string event_emit_script(const EventSubscription& subscription, std::string_view payload_json) {
    std::string script = "window.__VANTO_BRIDGE__.__emit(";
    script += std::to_string(subscription.handler);
    script += ", {\"event\":";
    web::append_json_string_literal(script, subscription.event);
    script += ",\"id\":";
    script += std::to_string(subscription.id);
    script += ",\"payload\":";
    script += payload_json;
    script += "})";
    return script;
}

void emit_event(const AppHandle& app, std::string_view event, std::string_view payload_json) {
    const auto subscriptions = app.events().subscribers(event);
    if (subscriptions.empty()) return;
    const auto window = app.window(kMainWindowLabel);
    if (!window) return;
    for (const EventSubscription& subscription : subscriptions) {
        (void)window->eval(event_emit_script(subscription, payload_json));
    }
}

}  // namespace vanto::shell
