#include "shell/contract/window.h"

namespace vanto::shell {

std::string with_activation_mark(std::string frame_script, std::string_view mark) {
    const auto at = frame_script.find(kActivationMarkSlot);
    if (at != std::string::npos) frame_script.replace(at, kActivationMarkSlot.size(), mark);
    return frame_script;
}

void bring_to_front(Window& window) {
    // Each request is independent; a failure of one is of no interest to the caller.
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_focus();
}

}  // namespace vanto::shell
