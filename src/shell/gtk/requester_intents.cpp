#include "shell/gtk/requester_intents.h"

#include <array>
#include <cstddef>
#include <utility>

#include "web/json_reader.h"
#include "embedded/gtk_requester_intents_js.h"

namespace vanto::shell::gtk {
namespace {

constexpr std::array<std::pair<std::string_view, CapabilityKind>, 10> kKindNames{{
    {"camera", CapabilityKind::camera},
    {"microphone", CapabilityKind::microphone},
    {"camera_and_microphone", CapabilityKind::camera_and_microphone},
    {"display_capture", CapabilityKind::display_capture},
    {"device_info", CapabilityKind::device_info},
    {"clipboard_read", CapabilityKind::clipboard_read},
    {"pointer_lock", CapabilityKind::pointer_lock},
    {"notifications", CapabilityKind::notifications},
    {"geolocation", CapabilityKind::geolocation},
    {"fullscreen", CapabilityKind::fullscreen},
}};

bool is_capture(CapabilityKind kind) {
    return kind == CapabilityKind::camera || kind == CapabilityKind::microphone ||
           kind == CapabilityKind::camera_and_microphone;
}

bool boolean_member(const web::JsonValue& object, std::string_view name) {
    const web::JsonValue* member = web::find_member(object, name);
    return member != nullptr && member->kind == web::JsonKind::boolean && member->boolean;
}

}  // namespace

std::optional<RequesterIntent> read_requester_intent(std::string_view origin, std::string_view body,
                                                     std::chrono::milliseconds now) {
    if (origin.empty()) return std::nullopt;
    auto parsed = web::parse_json(body);
    if (!parsed || parsed->kind != web::JsonKind::object) return std::nullopt;
    const web::JsonValue* kind = web::find_member(*parsed, "kind");
    if (kind == nullptr || kind->kind != web::JsonKind::string) return std::nullopt;
    for (const auto& [name, value] : kKindNames) {
        if (name != kind->text) continue;
        return RequesterIntent{value, std::string(origin), boolean_member(*parsed, "top"),
                               boolean_member(*parsed, "activation"), now};
    }
    return std::nullopt;
}

void RequesterIntents::note(RequesterIntent intent) {
    if (intents_.size() >= kIntentsKept) intents_.pop_front();
    intents_.push_back(std::move(intent));
}

std::optional<RequesterIntent> RequesterIntents::take(CapabilityKind kind, std::chrono::milliseconds now) {
    while (!intents_.empty() && now - intents_.front().at > kIntentLifetime) intents_.pop_front();
    for (const bool exact : {true, false}) {
        for (auto it = intents_.begin(); it != intents_.end(); ++it) {
            const bool fits = exact ? it->kind == kind : is_capture(kind) && is_capture(it->kind);
            if (!fits) continue;
            RequesterIntent taken = std::move(*it);
            intents_.erase(it);
            return taken;
        }
    }
    return std::nullopt;
}

std::string_view requester_intents_script() {
    return embedded::gtk_requester_intents_js_text();
}

}  // namespace vanto::shell::gtk
