#include "signin/service_path.h"

#include <string>

#include "web/percent_encoding.h"

namespace vanto::signin {

namespace {

bool is_control(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// One form of the path: what a URL parser, or a server after decoding, would read.
bool keeps_the_origin(std::string_view form) noexcept {
    if (form.empty() || form.front() != '/') return false;
    if (form.size() >= 2 && form[1] == '/') return false;
    for (const char c : form) {
        if (c == '\\' || is_control(c)) return false;
    }
    return true;
}

}  // namespace

bool is_service_path(std::string_view path) {
    if (path.size() > kMaxServicePathLength) return false;
    // Each decoding that changes the text makes it shorter, so this ends; "%252F" is "/" two decodings on.
    std::string form(path);
    for (;;) {
        if (!keeps_the_origin(form)) return false;
        std::string decoded = web::percent_decode(form);
        if (decoded == form) return true;
        form = std::move(decoded);
    }
}

}  // namespace vanto::signin
