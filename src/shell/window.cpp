#include "shell/window.h"

namespace vanto::shell {

void bring_to_front(Window& window) {
    // Each request is independent; a failure of one is of no interest to the caller.
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_focus();
}

}  // namespace vanto::shell
