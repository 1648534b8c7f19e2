#pragma once

// The unread badge a window shows on the application's dock entry or taskbar
// button, and how it reads where it is drawn small or read aloud.

#include <cstdint>
#include <string>

namespace vanto::shell {

// The largest count the desktop API script passes on.
inline constexpr std::uint32_t kMaxBadgeCount = 0x7fffffff;

enum class BadgeKind {
    none,  // cleared
    flag,  // setAppBadge() with no count: "something new", no number
    count,
};

struct Badge {
    BadgeKind kind = BadgeKind::none;
    std::uint32_t count = 0;  // 1 to kMaxBadgeCount, for a count

    friend bool operator==(const Badge&, const Badge&) = default;
};

// What a badge too small for long numbers shows: "7", then "99+" above 99; "" for a flag or none.
std::string badge_label(const Badge& badge);

// What assistive technology reads: "7 unread", "unread" for a flag, "" for none.
std::string badge_description(const Badge& badge);

}  // namespace vanto::shell
