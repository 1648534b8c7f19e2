#include "shell/commands/app_badge.h"

namespace vanto::shell {

namespace {

constexpr std::uint32_t kLongestShownCount = 99;

}  // namespace

std::optional<Badge> badge_from_arguments(const web::JsonValue& args) {
    const web::JsonValue* contents = web::find_member(args, "contents");
    if (contents == nullptr) return std::nullopt;
    if (contents->kind == web::JsonKind::null) return Badge{BadgeKind::flag, 0};
    const auto count = web::json_as_safe_integer(*contents);
    if (!count || *count > kMaxBadgeCount) return std::nullopt;
    if (*count == 0) return Badge{};
    return Badge{BadgeKind::count, static_cast<std::uint32_t>(*count)};
}

std::string badge_label(const Badge& badge) {
    if (badge.kind != BadgeKind::count) return {};
    if (badge.count > kLongestShownCount) return std::to_string(kLongestShownCount) + "+";
    return std::to_string(badge.count);
}

std::string badge_description(const Badge& badge) {
    switch (badge.kind) {
    case BadgeKind::none: return {};
    case BadgeKind::flag: return "unread";
    case BadgeKind::count: return std::to_string(badge.count) + " unread";
    }
    return {};
}

}  // namespace vanto::shell
