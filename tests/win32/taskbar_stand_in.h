#pragma once

// A stand-in taskbar list for the Win32 shell's tests: it records each
// overlay icon the shell sets, with what was drawn on it.

#include <windows.h>

#include <shobjidl.h>

#include <memory>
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
    std::vector<OverlayCall> overlays;
};

// A factory for the shell that makes taskbar lists recording into `record`.
shell::win32::ComPtr<ITaskbarList3> make_stand_in_taskbar(std::shared_ptr<TaskbarRecord> record);

}  // namespace vanto::test
