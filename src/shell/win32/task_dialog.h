#pragma once

// Task dialogs come with version 6 of the common controls, which the
// executable's manifest asks for; comctl32 is loaded only when one is shown.

#include <windows.h>

#include <commctrl.h>

#include <optional>

namespace vanto::shell::win32 {

// Shows `config` and waits for the user: the button pressed, or nothing when
// the system has no task dialogs (the caller then falls back to a message box).
std::optional<int> show_task_dialog(const TASKDIALOGCONFIG& config);

}  // namespace vanto::shell::win32
