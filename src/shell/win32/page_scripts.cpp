/*
 * Builds script text by splitting an embedded wrapper at its marker and putting the given script
 * in between. window_document_script joins the bridge library and the page script first, so one
 * wrapper covers both.
 */
#include "shell/win32/page_scripts.h"

#include <cstddef>

#include "shell/bridge_page.h"

namespace vanto::embedded {
extern const unsigned char win32_top_level_only_js[];
extern const std::size_t win32_top_level_only_js_size;
}  // namespace vanto::embedded

namespace vanto::shell::win32 {

namespace {

constexpr std::string_view kWrappedMarker = "__WRAPPED_SCRIPT__";

std::string_view embedded_text(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::string top_level_only(std::string_view script) {
    const std::string_view wrapper =
        embedded_text(embedded::win32_top_level_only_js, embedded::win32_top_level_only_js_size);
    // The wrapper has to contain the marker; its first occurrence is the one replaced.
    const std::size_t at = wrapper.find(kWrappedMarker);
    std::string wrapped(wrapper.substr(0, at));
    wrapped.append(script);
    // A script ending in a line comment must not swallow the closing brace.
    wrapped.push_back('\n');
    wrapped.append(wrapper.substr(at + kWrappedMarker.size()));
    return wrapped;
}

std::string window_document_script(std::string_view page_script) {
    std::string joined(bridge_page_library());
    // Keeps a line comment at the library's end from swallowing the page script's first line.
    joined.push_back('\n');
    joined.append(page_script);
    return top_level_only(joined);
}

}  // namespace vanto::shell::win32
