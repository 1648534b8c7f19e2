#pragma once

// The one way the shell writes what only it knows into a script it injects.
// A placeholder is "__VANTO_" and a name in capitals and underscores, then
// "__"; a script holds it where the value goes (inside a quoted literal for a
// value, on a line of its own for a whole script), so that the script still
// parses, and means the same, before it is filled in.

#include <string>
#include <string_view>

namespace vanto::shell {

// Every `placeholder` in `script` replaced by `value`: left to right, without
// overlap, the value inserted as it is (never searched again itself).
std::string fill_placeholder(std::string_view script, std::string_view placeholder, std::string_view value);

}  // namespace vanto::shell
