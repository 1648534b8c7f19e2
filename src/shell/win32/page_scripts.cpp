#include "shell/win32/page_scripts.h"

#include "embedded/bridge_transport_js.h"
#include "embedded/win32_top_level_only_js.h"
#include "shell/contract/script_placeholder.h"

namespace vanto::shell::win32 {

namespace {

constexpr std::string_view kWrappedScriptPlaceholder = "__VANTO_WRAPPED_SCRIPT__";

}  // namespace

std::string top_level_only(std::string_view script) {
    std::string wrapped(script);
    // A script ending in a line comment must not swallow the closing brace.
    wrapped.push_back('\n');
    return fill_placeholder(embedded::win32_top_level_only_js_text(), kWrappedScriptPlaceholder, wrapped);
}

std::string window_document_script(std::string_view page_script) {
    std::string joined(embedded::bridge_transport_js_text());
    joined.push_back('\n');
    joined.append(page_script);
    return top_level_only(joined);
}

}  // namespace vanto::shell::win32
