#pragma once

// The script the Windows shell adds to every document of a window. WebView2
// runs document-created scripts in every frame as well as in the top-level
// document, so the bridge transport's page side and the window's page script
// are wrapped to run in the top-level document only.

#include <string>
#include <string_view>

namespace vanto::shell::win32 {

// `script` inside the top-level-only wrapper.
std::string top_level_only(std::string_view script);

// The one script a window adds: the bridge library, then `page_script`, both
// in the top-level document only.
std::string window_document_script(std::string_view page_script);

}  // namespace vanto::shell::win32
