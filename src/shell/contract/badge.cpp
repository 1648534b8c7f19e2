/*
 * Renders a badge as a short label and as a spoken description.
 */
#include "shell/contract/badge.h"

namespace vanto::shell {

namespace {

constexpr std::uint32_t kLongestShownCount = 99;

}  // namespace

std::string badge_label(const Badge& badge) {
    if (badge.kind != BadgeKind::count) return {};
    // 99 gives "99" and 100 gives "99+", while badge_description still says "100 unread".
    if (badge.count > kLongestShownCount) return std::to_string(kLongestShownCount) + "+";
    return std::to_string(badge.count);
}

std::string badge_description(const Badge& badge) {
    switch (badge.kind) {
    case BadgeKind::none: return {};
    case BadgeKind::flag: return "unread";
    case BadgeKind::count: return std::to_string(badge.count) + " unread";
    }
    // Reached only if kind holds a value outside the enumerators.
    return {};
}

}  // namespace vanto::shell
