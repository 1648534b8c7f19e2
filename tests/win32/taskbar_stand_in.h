#pragma once

// A stand-in taskbar list for the Win32 shell's tests: it records each
// overlay icon the shell sets, with what was drawn on it, and what the
// window's taskbar button shows. As Microsoft documents ITaskbarList3, the
// TaskbarButtonCreated message "must be received by your application before
// it calls any ITaskbarList3 method"
// (https://learn.microsoft.com/windows/win32/api/shobjidl_core/nn-shobjidl_core-itaskbarlist3):
// an overlay set before the button exists is lost, though the call succeeds.
// Explorer sends the message again when it restarts, with a new taskbar that
// shows no overlay.

#include <windows.h>

#include <shobjidl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/com_ptr.h"

namespace vanto::test {

struct OverlayCall {
    HWND window = nullptr;
    bool icon = false;
    int size = 0;           // the icon's width and height, when square
    int text_pixels = 0;    // pixels of the icon in the badge's text colour (white)
    int opaque_pixels = 0;  // pixels drawn at all
    std::wstring description;
};

struct TaskbarRecord {
    int made = 0;
    std::vector<OverlayCall> overlays;  // every call, in order
    bool button = false;                // the window's taskbar button exists
    std::optional<OverlayCall> shown;   // what the button shows
};

// The taskbar makes the window's button and tells the window so.
void create_taskbar_button(TaskbarRecord& record, HWND window);
// Explorer ended: its taskbar and every button on it are gone.
void end_explorer(TaskbarRecord& record);

// A factory for the shell that makes taskbar lists recording into `record`.
shell::win32::ComPtr<ITaskbarList3> make_stand_in_taskbar(std::shared_ptr<TaskbarRecord> record);

}  // namespace vanto::test
