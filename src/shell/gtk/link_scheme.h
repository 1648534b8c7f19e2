#pragma once

// Per-user registration of a link scheme on a freedesktop.org desktop: a
// desktop entry that starts this executable with the link as its only
// argument, made the default handler for x-scheme-handler/<scheme>.

#include <optional>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::gtk {

// One argument of a desktop entry's Exec key, quoted by the Desktop Entry
// Specification's rules and then escaped as a string value, so that a reader
// that unescapes the value and then splits the command line gets `argument`
// back byte for byte. Fails for text a desktop entry cannot carry: bytes that
// are not UTF-8, and control characters other than tab, line feed and
// carriage return.
Result<std::string> quote_exec_argument(std::string_view argument);

// The whole desktop entry that names `executable` as the handler of `scheme`.
Result<std::string> scheme_handler_desktop_entry(std::string_view executable, std::string_view scheme);

// The absolute path of the running executable: where its file is, or where
// the file that replaced it is.
Result<std::string> running_executable_path();

// The installed desktop entry named `file_name` (the first of that name in
// the system data folders, as the desktop reads them), when it starts
// `executable` and lists the scheme's handler type; nothing otherwise.
std::optional<std::string> installed_entry_for(const std::string& file_name, const std::string& executable,
                                               std::string_view scheme);

// Makes the running executable the default handler of the scheme through
// GIO. When an installed entry <identifier>.desktop starts this executable
// (installed_entry_for), that entry is the handler and any per-user entry of
// the same name is removed, since it would hide the installed one. Otherwise
// writes $XDG_DATA_HOME/applications/<identifier>.desktop (atomically) as the
// handler. A refused write, removal or default is an error.
Result<void> register_scheme_for_user(const std::string& scheme, const std::string& identifier);

}  // namespace vanto::shell::gtk
