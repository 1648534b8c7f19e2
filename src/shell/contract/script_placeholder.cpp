#include "shell/contract/script_placeholder.h"

namespace vanto::shell {

std::string fill_placeholder(std::string_view script, std::string_view placeholder, std::string_view value) {
    std::string out;
    out.reserve(script.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t hit = script.find(placeholder, start);
        if (hit == std::string_view::npos) break;
        out.append(script.substr(start, hit - start));
        out.append(value);
        start = hit + placeholder.size();
    }
    out.append(script.substr(start));
    return out;
}

}  // namespace vanto::shell
