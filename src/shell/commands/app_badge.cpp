/*
 * Turns the badge command's parsed arguments into a Badge, or into nothing when they cannot be
 * used.
 */
#include "shell/commands/app_badge.h"

namespace vanto::shell {

std::optional<Badge> badge_from_arguments(const web::JsonValue& args) {
    const web::JsonValue* contents = web::find_member(args, "contents");
    if (contents == nullptr) return std::nullopt;
    if (contents->kind == web::JsonKind::null) return Badge{BadgeKind::flag, 0};
    const auto count = web::json_as_safe_integer(*contents);
    if (!count || *count > kMaxBadgeCount) return std::nullopt;
    // Zero becomes a badge of kind none, so a badge of kind count holds at least 1.
    if (*count == 0) return Badge{};
    return Badge{BadgeKind::count, static_cast<std::uint32_t>(*count)};
}

}  // namespace vanto::shell
