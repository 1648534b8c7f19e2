/*
 * Decides from the kind, the requester and the user's activation whether a capability request is
 * allowed, asked about, denied or tied to a capture grant. No state is held here, so looking up
 * earlier answers is left to the caller. The remaining functions serve that memory: they match a
 * single kind against a combined request, rule out keeping some answers, and translate kinds to
 * and from their stored names.
 */
#include "shell/rules/permission_policy.h"

#include <array>
#include <utility>

namespace vanto::shell {

namespace {

bool is_service_document(Requester requester) noexcept {
    return requester == Requester::service_top_level || requester == Requester::service_frame;
}

// Both lookups read this one table, so the two directions cannot disagree. The combined camera and
// microphone kind has no row, since each is remembered on its own.
constexpr std::array<std::pair<CapabilityKind, std::string_view>, 3> kStoredNames{{
    {CapabilityKind::camera, "camera"},
    {CapabilityKind::microphone, "microphone"},
    {CapabilityKind::geolocation, "geolocation"},
}};

}  // namespace

PermissionRule decide_permission(CapabilityKind kind, Requester requester, bool user_activation) noexcept {
    const bool service = is_service_document(requester);
    switch (kind) {
    case CapabilityKind::camera:
    case CapabilityKind::microphone:
    case CapabilityKind::camera_and_microphone:
    case CapabilityKind::display_capture:
        // A frame the service handed the capability to is asked about by its own name.
        return service || requester == Requester::delegated_frame ? PermissionRule::ask : PermissionRule::deny;
    case CapabilityKind::device_info:
        return service || requester == Requester::delegated_frame ? PermissionRule::follow_capture_grant
                                                                  : PermissionRule::deny;
    // Stricter than capture: a delegated frame is refused here without a question.
    case CapabilityKind::geolocation:
        return service ? PermissionRule::ask : PermissionRule::deny;
    // These never lead to a question: without a user activation even the service's own document is
    // denied.
    case CapabilityKind::clipboard_read:
    case CapabilityKind::pointer_lock:
    case CapabilityKind::fullscreen:
        return service && user_activation ? PermissionRule::allow : PermissionRule::deny;
    case CapabilityKind::notifications:
        // The page bridge's Notification is always granted; the engine's own must agree with it there.
        return requester == Requester::service_top_level ? PermissionRule::allow : PermissionRule::deny;
    case CapabilityKind::other:
        return PermissionRule::deny;
    }
    // Reached only by a value outside the enumerators, which is thus denied.
    return PermissionRule::deny;
}

// The order of the arguments matters: a combined request includes camera, but a camera request
// does not include the combined kind.
bool includes_kind(CapabilityKind request, CapabilityKind single) noexcept {
    if (request == single) return true;
    return request == CapabilityKind::camera_and_microphone &&
           (single == CapabilityKind::camera || single == CapabilityKind::microphone);
}

bool allow_outlives_question(CapabilityKind kind) noexcept { return kind != CapabilityKind::display_capture; }

std::optional<std::string_view> stored_kind_name(CapabilityKind kind) noexcept {
    for (const auto& [stored, name] : kStoredNames) {
        if (stored == kind) return name;
    }
    return std::nullopt;
}

std::optional<CapabilityKind> kind_from_stored_name(std::string_view name) noexcept {
    for (const auto& [stored, stored_name] : kStoredNames) {
        if (stored_name == name) return stored;
    }
    return std::nullopt;
}

}  // namespace vanto::shell
