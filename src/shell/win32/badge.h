#pragma once

// The unread badge on the window's taskbar button: an overlay icon with the
// count drawn on it (1 to 99, then "99+"; a dot for a count-less badge) and
// the count in words for assistive technology ("7 unread"), through
// ITaskbarList3::SetOverlayIcon. Cleared at 0 and when the window closes.
// Nothing reaches the taskbar before the window has received
// TaskbarButtonCreated (ITaskbarList3: the message "must be received by your
// application before it calls any ITaskbarList3 method"); the badge wanted
// meanwhile goes on the button once it comes, and again each time it comes
// (Explorer sends it again when it restarts, with a new taskbar).
// Window thread only.

#include <windows.h>

#include <shobjidl.h>

#include <functional>

#include "shell/contract/badge.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/unique_handle.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// The taskbar list to draw on; nothing where the system has none.
using TaskbarListFactory = std::function<ComPtr<ITaskbarList3>()>;

// CLSID_TaskbarList, initialised.
ComPtr<ITaskbarList3> system_taskbar_list();

// The overlay icon for `badge`, `size` pixels square; none for no badge.
UniqueIcon draw_badge_icon(const Badge& badge, int size);

class TaskbarBadge {
public:
    explicit TaskbarBadge(TaskbarListFactory taskbar) : factory_(std::move(taskbar)) {}

    // The registered message that tells a window its taskbar button exists.
    static UINT button_created_message() noexcept;

    Result<void> show(HWND window, const Badge& badge);
    // The window received TaskbarButtonCreated.
    Result<void> button_created(HWND window);

private:
    Result<void> put_on_button(HWND window);

    TaskbarListFactory factory_;
    bool button_ = false;
    Badge wanted_;
    ComPtr<ITaskbarList3> taskbar_;
    UniqueIcon icon_;  // kept while the taskbar shows it
};

}  // namespace vanto::shell::win32
