/*
 * Turns one JSON message from the page script into a RequesterMessage that holds either a naming
 * or a settled call, or into nothing when a part it needs is missing or of the wrong type. The
 * origin comes from the caller and is not looked up in the body, so the message text cannot choose
 * it. A flag that is absent or malformed falls back to false, while a naming without a usable call
 * number is dropped whole.
 */
#include "shell/gtk/requester_intents.h"

#include <array>
#include <cstddef>
#include <cstdint>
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

// Only a real JSON true counts: a missing member, 1 or "true" all read as false.
bool boolean_member(const web::JsonValue& object, std::string_view name) {
    const web::JsonValue* member = web::find_member(object, name);
    return member != nullptr && member->kind == web::JsonKind::boolean && member->boolean;
}

std::optional<std::uint64_t> call_member(const web::JsonValue& object, std::string_view name) {
    const web::JsonValue* member = web::find_member(object, name);
    if (member == nullptr) return std::nullopt;
    return web::json_as_safe_integer(*member);
}

}  // namespace

std::optional<RequesterMessage> read_requester_message(std::string_view origin, std::string_view body,
                                                       std::chrono::milliseconds now) {
    if (origin.empty()) return std::nullopt;
    auto parsed = web::parse_json(body);
    if (!parsed || parsed->kind != web::JsonKind::object) return std::nullopt;
    const web::JsonValue* document = web::find_member(*parsed, "document");
    if (document == nullptr || document->kind != web::JsonKind::string || document->text.empty()) return std::nullopt;
    // Tested before "kind", so {"settled": 7, "document": "d", "kind": "camera"} is a call
    // answered. The kind `other` and the two false flags only fill the struct here.
    if (const auto settled = call_member(*parsed, "settled")) {
        return RequesterMessage{std::nullopt, Naming{CapabilityKind::other, std::string(origin), document->text,
                                                     *settled, false, false, now}};
    }
    const web::JsonValue* kind = web::find_member(*parsed, "kind");
    const auto call = call_member(*parsed, "call");
    if (kind == nullptr || kind->kind != web::JsonKind::string || !call) return std::nullopt;
    // The match is exact. A name outside the table gives no message at all, not one of kind
    // `other`.
    for (const auto& [name, value] : kKindNames) {
        if (name != kind->text) continue;
        return RequesterMessage{Naming{value, std::string(origin), document->text, *call,
                                       boolean_member(*parsed, "top"), boolean_member(*parsed, "activation"), now},
                                std::nullopt};
    }
    return std::nullopt;
}

std::string_view requester_intents_script() {
    return embedded::gtk_requester_intents_js_text();
}

}  // namespace vanto::shell::gtk
