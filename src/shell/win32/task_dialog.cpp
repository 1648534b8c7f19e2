/*
 * Looks TaskDialogIndirect up in comctl32 on each call and returns the ID of the button pressed,
 * or nothing when the library, the export or the dialog call itself fails.
 */
#include "shell/win32/task_dialog.h"

#include "shell/win32/proc_address.h"
#include "shell/win32/unique_handle.h"

namespace vanto::shell::win32 {

std::optional<int> show_task_dialog(const TASKDIALOGCONFIG& config) {
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    const UniqueModule controls(::LoadLibraryW(L"comctl32.dll"));
    const auto task_dialog = find_export<TaskDialogIndirectFunction>(controls.get(), "TaskDialogIndirect");
    if (task_dialog == nullptr) return std::nullopt;
    int pressed = 0;
    if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) return std::nullopt;
    return pressed;
}

}  // namespace vanto::shell::win32
