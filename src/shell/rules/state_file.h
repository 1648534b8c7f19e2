#pragma once

// The shell's one small file of its own: a few named values it keeps between
// runs (the window's size and zoom, and whatever else a part of the shell
// needs to remember). Each part owns the names under its own prefix
// ("window.", "zoom", ...) and leaves every other name as it found it, so
// parts can share the file without knowing of each other.
//
// The text is a first line naming the format, one "name=value" line per
// entry, and a last line "end": a file cut short anywhere lacks it and reads
// as empty. The file is written whole or not at all: a temporary file beside
// it, made afresh under a name of its own, then renamed over it. Nothing in
// the data folder is followed through a link: a link planted where the
// temporary or the file would be is neither written through nor read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell {

inline constexpr std::string_view kStateFileName = "state";
// Far more than the shell writes; a larger file is not one of ours.
inline constexpr std::size_t kMaxStateFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxStateEntries = 1024;

// A file's name as the system spells it: UTF-16 on Windows, bytes elsewhere.
// (std::filesystem::path converts to it; the Windows executable, linked
// statically, keeps clear of std::filesystem's code-page conversions.)
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Names are printable ASCII without '=', values any text without a line
// break or NUL; entries that are not are neither read nor written.
using StateEntries = std::map<std::string, std::string, std::less<>>;

bool is_state_name(std::string_view name);
bool is_state_value(std::string_view value);

// Empty for any text that is not a whole state file.
StateEntries parse_state_text(std::string_view text);
std::string state_text(const StateEntries& entries);

// The name of a write's temporary beside `file`, told apart from any other
// write's by `unique` (the shell's process and clock, and its attempt).
NativePath state_temporary_of(const NativePath& file, std::uint64_t unique);

// Each window shell defines these two with its system's own file calls
// (shell/gtk/state_file_io.cpp, shell/win32/state_file_io.cpp): only they can
// create a file exclusively and refuse a link.
//
// The file's entries; none when it is missing, a link, unreadable, too large
// or not a whole state file.
StateEntries read_state_file(const NativePath& file);
// Writes all of `entries` to `file`, making its folder if need be. The
// temporary is created exclusively, never through a link; a link at `file`
// is replaced by the file, its target left as it was.
Result<void> write_state_file(const NativePath& file, const StateEntries& entries);

}  // namespace vanto::shell
