#pragma once

// The script that keeps a frame of another origin from holding the window
// with modal dialogs (see frame_dialogs.js). A window shell injects it at
// document start into every frame of the main window.

#include <string>
#include <string_view>

namespace vanto::bridge {

// The script for a service of `service_origin` (an origin text of ASCII
// letters, digits, ".", "-", ":" and "/", as the build setting allows).
std::string frame_dialogs_script(std::string_view service_origin);

}  // namespace vanto::bridge
