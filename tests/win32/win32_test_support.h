#pragma once

// What the Win32 tests share: finding the programs they drive, starting them
// with captured standard error, and pumping this thread's messages while a
// window of the test waits for another process.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/win32/unique_handle.h"

namespace vanto::test {

// A file beside this test program (vanto.exe and the probe are built there).
std::wstring sibling_path(const std::wstring& file_name);

// A new, empty folder under the user's temporary folder.
std::wstring make_temporary_folder();

std::wstring quote_argument(const std::wstring& argument);

struct ProcessRun {
    shell::win32::UniqueHandle process;
    std::wstring error_file;  // the child's standard error goes here
};

// Starts `program` with `arguments` (the program path is argv[0]) in `folder`
// (empty: ours), its standard error in a fresh file.
ProcessRun start_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const std::wstring& folder = {});

struct ProcessEnd {
    bool ended = false;
    DWORD exit_code = 0;
    std::string standard_error;
    DWORD elapsed_ms = 0;
};

// Waits for the process to end, handling this thread's window messages
// meanwhile; a process still running after `timeout_ms` is ended.
ProcessEnd wait_for_process(ProcessRun& run, DWORD timeout_ms = 30000);

ProcessEnd run_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                       const std::wstring& folder = {}, DWORD timeout_ms = 30000);

// The visible window titled "Error" of the process `process_id`, waited for
// (handling this thread's messages) up to `timeout_ms`; null if none came.
HWND wait_for_error_dialog(DWORD process_id, DWORD timeout_ms = 60000);

// The texts of a dialog's controls, each followed by a line break.
std::wstring dialog_texts(HWND dialog);

// Handles the messages already in this thread's queue, and those they post.
void handle_pending_messages();

// Handles this thread's messages until `done` holds or `timeout_ms` passes.
bool pump_messages_until(const std::function<bool()>& done, DWORD timeout_ms = 5000);

std::string read_file(const std::wstring& path);

// The display scale this run was set up for, in dots per inch: the stage sets
// VANTO_EXPECT_DPI when it runs the window tests at another scale; else 96.
UINT expected_dpi();

std::string narrow(const std::wstring& text);
std::wstring widen(const std::string& text);

}  // namespace vanto::test
