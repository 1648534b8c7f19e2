#pragma once

// A size in the desktop's logical pixels (physical pixels over the monitor's
// scale): what a window is asked for and kept at, whatever the screen.

namespace vanto::shell {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

}  // namespace vanto::shell
