#pragma once

// The notifications an OS notification server is showing for the shell, by
// the server's id, each with the page's id it was shown with: all that a
// click needs to find its way back to the page. Title and body are not kept:
// a page that shows many large notifications must not fill the shell's memory
// while the server (or a notification centre) keeps them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace vanto::shell {

// As many as the desktop API script keeps notification objects for: a click on
// an older one would find nothing in the page anyway.
inline constexpr std::size_t kMaxShownNotifications = 200;

// Not thread-safe: the notification service touches it from its own thread only.
class ShownNotifications {
public:
    // Remembers that the server shows `page_id` as `server_id`. A server that
    // reuses an id has closed the notification that had it. Past the bound the
    // oldest entry is dropped.
    void remember(std::uint32_t server_id, std::int32_t page_id);

    // The page's id for `server_id`, which is forgotten: an activation is
    // reported once.
    std::optional<std::int32_t> take(std::uint32_t server_id);

    // The server closed the notification.
    void forget(std::uint32_t server_id);

    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::deque<std::pair<std::uint32_t, std::int32_t>> entries_;  // oldest first
};

}  // namespace vanto::shell
