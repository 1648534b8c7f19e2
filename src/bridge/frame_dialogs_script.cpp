/*
 * Puts the service's origin into the embedded frame script at the place its mark holds.
 */
#include "bridge/frame_dialogs_script.h"

#include <cstddef>
#include "embedded/frame_dialogs_js.h"

namespace vanto::bridge {

namespace {
constexpr std::string_view kOriginMark = "__SERVICE_ORIGIN__";
}

std::string frame_dialogs_script(std::string_view service_origin) {
    std::string script(embedded::frame_dialogs_js_text());
    const auto at = script.find(kOriginMark);
    // A text without the mark is returned unchanged.
    if (at == std::string::npos) return script;
    // Only the origin's own characters: nothing that could leave the string literal.
    std::string origin;
    for (const char c : service_origin) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == ':' || c == '/' || c == '[' || c == ']') {
            origin += c;
        }
    }
    // Only the first mark is replaced.
    script.replace(at, kOriginMark.size(), origin);
    return script;
}

}  // namespace vanto::bridge
