/*
 * Answers success to every registration request, reading neither argument.
 */
#include "shell/gtk/desktop_entry.h"

namespace vanto::shell::gtk {

Result<void> register_link_scheme_not_yet(const std::string&, const std::string&) { return success(); }

}  // namespace vanto::shell::gtk
