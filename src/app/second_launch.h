#pragma once

#include <string>
#include <vector>

#include "shell/contract/shell.h"

namespace vanto::app {

// Called for each second launch after its arguments went to the link-scheme
// service: brings the main window to the front, if there is one. The
// arguments themselves are of no interest here.
void on_second_launch(const shell::AppHandle& app, const std::vector<std::string>& args,
                      const std::string& working_directory);

}  // namespace vanto::app
