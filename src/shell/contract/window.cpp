#include "shell/contract/window.h"

#include "shell/contract/script_placeholder.h"

namespace vanto::shell {

std::string with_activation_mark(std::string frame_script, std::string_view mark) {
    return fill_placeholder(frame_script, kActivationMarkPlaceholder, mark);
}

void bring_to_front(Window& window) {
    // Each request is independent; a failure of one is of no interest to the caller.
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_focus();
}

}  // namespace vanto::shell
