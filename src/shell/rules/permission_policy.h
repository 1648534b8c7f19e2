#pragma once

// Which of the page capabilities the engines can ask for a document may have:
// allowed at once, asked of the user, or denied without asking. One table for
// both window shells; each maps its engine's requests onto it.

#include <optional>
#include <string_view>

namespace vanto::shell {

enum class CapabilityKind {
    camera,
    microphone,
    camera_and_microphone,
    display_capture,
    geolocation,
    clipboard_read,
    notifications,
    pointer_lock,
    fullscreen,
    // Device labels from enumerateDevices.
    device_info,
    // MIDI, sensors, USB, HID, serial, persistent storage, device orientation,
    // protected media keys, storage access and anything an engine adds later.
    other,
};

// Who asks, as the window shell works it out.
// From the most trusted to the least.
enum class Requester {
    service_top_level,
    service_frame,    // a frame whose document is of the service's origin
    delegated_frame,  // a frame of another origin that the service's allow attribute delegated the capability to
    other_frame,
};

enum class PermissionRule {
    allow,
    ask,
    deny,
    // Allowed while the requester holds a camera or microphone grant, denied otherwise.
    follow_capture_grant,
};

PermissionRule decide_permission(CapabilityKind kind, Requester requester, bool user_activation) noexcept;

// Camera and microphone are each remembered on their own; a request for both holds both.
bool includes_kind(CapabilityKind request, CapabilityKind single) noexcept;

// Whether an Allow of `kind` may be kept beyond the question that got it: a
// screen may show something else next time, so it is asked every time.
bool allow_outlives_question(CapabilityKind kind) noexcept;

// The name the remembered answers are stored under; nothing for a kind that is never stored.
std::optional<std::string_view> stored_kind_name(CapabilityKind kind) noexcept;
std::optional<CapabilityKind> kind_from_stored_name(std::string_view name) noexcept;

}  // namespace vanto::shell
