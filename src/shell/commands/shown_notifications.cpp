/*
 * Keeps a bounded list of server id and page id pairs, with at most one pair for each server id.
 */
#include "shell/commands/shown_notifications.h"

#include <algorithm>

namespace vanto::shell {

void ShownNotifications::remember(std::uint32_t server_id, std::int32_t page_id) {
    // Dropping the old pair first keeps ids unique and moves a reused id to the newest end; a
    // 201st entry then pushes out the oldest.
    forget(server_id);
    entries_.emplace_back(server_id, page_id);
    if (entries_.size() > kMaxShownNotifications) entries_.pop_front();
}

std::optional<std::int32_t> ShownNotifications::take(std::uint32_t server_id) {
    const auto found = std::ranges::find(entries_, server_id, &std::pair<std::uint32_t, std::int32_t>::first);
    if (found == entries_.end()) return std::nullopt;
    const std::int32_t page_id = found->second;
    entries_.erase(found);
    return page_id;
}

void ShownNotifications::forget(std::uint32_t server_id) {
    std::erase_if(entries_, [server_id](const auto& entry) { return entry.first == server_id; });
}

}  // namespace vanto::shell
