#pragma once

// The dialog a start-up failure ends with. A program of the GUI subsystem has
// no console: without it the window would flash and the program vanish, the
// reason written only to a standard error nobody reads.

#include <windows.h>

#include <string_view>

namespace vanto::shell::win32 {

// Titled "Error", with `message` (UTF-8) as its text; modal to `owner` when
// given. Returns once the user has closed it.
void show_error_dialog(HWND owner, std::string_view message);

}  // namespace vanto::shell::win32
