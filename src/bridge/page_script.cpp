/*
 * Fills the platform placeholders before the version ones, so a version placeholder brought in by
 * os_name is filled too.
 */
#include "bridge/page_script.h"

#include "shell/contract/script_placeholder.h"

namespace vanto::bridge {

std::string prepare_page_script(std::string_view script, std::string_view os_name, std::string_view version) {
    return shell::fill_placeholder(shell::fill_placeholder(script, kPlatformPlaceholder, os_name),
                                   kVersionPlaceholder, version);
}

}  // namespace vanto::bridge
