/*
 * Reports success at once and ignores both arguments, so the handover callback is never called.
 */
#include "shell/gtk/single_instance.h"

namespace vanto::shell::gtk {

Result<void> start_single_instance_always_first(const std::string&, std::function<void(Launch)>) {
    return success();
}

}  // namespace vanto::shell::gtk
