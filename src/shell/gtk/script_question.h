#pragma once

// A script the shell runs in a view's top-level document for its value: the
// answer comes once, from WebKit's completion or from the end of the patience,
// whichever is first.

#include <webkit/webkit.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "shell/contract/script_answer.h"

namespace vanto::shell::gtk {

// User-interface thread. The patience counts from the moment the engine has the script.
void ask_view(WebKitWebView* view, std::string_view script, std::chrono::milliseconds patience,
              std::shared_ptr<FirstAnswer> answer);

}  // namespace vanto::shell::gtk
