#pragma once

// Downloads a page starts. The engine says nothing of who started one, so the
// navigations that came before are kept, and a download is saved only as the
// download rules judge the navigation it came from (or when it is the
// service's own file). A saved file goes to the user's Downloads folder under
// a name of its own, and the user is told once it is all there. WebView's
// members for downloads are defined in downloads.cpp.

#include <cstddef>
#include <deque>
#include <string>

namespace vanto::shell::win32 {

// A navigation of any frame, for the download it may become.
struct SeenNavigation {
    std::string uri;
    std::string referer;
    bool user_initiated = false;
    // The engine asked the user where to save it ("Save image as", context_menu.cpp).
    bool place_chosen = false;
};

inline constexpr std::size_t kRecentNavigations = 16;

// The last few navigations only: enough to meet the download each may become.
class RecentNavigations {
public:
    void note(SeenNavigation seen);
    // The latest navigation to `uri`; null when none of those kept went there.
    const SeenNavigation* latest(const std::string& uri) const;

private:
    std::deque<SeenNavigation> seen_;
};

}  // namespace vanto::shell::win32
