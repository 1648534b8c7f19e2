#pragma once

// The question put to the user when the page has stopped answering for a
// while: wait for it, or load it again (losing what it had not saved).

#include <windows.h>

#include <string>

namespace vanto::shell::win32 {

enum class UnresponsiveChoice { wait, reload };

// Modal to `owner`, titled with the product's name; returns once the user has
// chosen. Closing the dialog waits.
UnresponsiveChoice ask_about_unresponsive_page(HWND owner, const std::wstring& title);

}  // namespace vanto::shell::win32
