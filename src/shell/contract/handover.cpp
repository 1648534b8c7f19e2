/*
 * Turns a launch into bytes that can pass between processes and back again. Decoding picks the
 * separator by kind, converts the bytes to UTF-8 text, then splits it into directory and
 * arguments. Encoding writes the NUL-separated form only.
 */
#include "shell/contract/handover.h"

#include <string>
#include <string_view>

#include "web/url_utf8.h"

namespace vanto::shell {

namespace {

// Empty pieces are kept: "d||x" split at '|' gives directory "d" and arguments "" and "x". Empty
// text gives an empty directory and no arguments.
Launch split_launch(std::string_view text, char separator) {
    Launch launch;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (first) {
            launch.working_directory = std::string(piece);
            first = false;
        } else {
            launch.args.emplace_back(piece);
        }
        if (end == std::string_view::npos) return launch;
        start = end + 1;
    }
}

}  // namespace

Result<Launch> decode_handover(std::uint32_t kind, std::span<const std::uint8_t> data) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    switch (kind) {
    case kHandoverKindArgs:
        return split_launch(web::utf8_decode_without_bom(bytes), '\0');
    case kHandoverKindLegacy: {
        // The cut comes before decoding and splitting, so bytes after the first NUL never reach
        // the arguments.
        const std::size_t nul = bytes.find('\0');
        if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
        return split_launch(web::utf8_decode_without_bom(bytes), '|');
    }
    default:
        return make_error("handover of kind " + std::to_string(kind) + " is not handled");
    }
}

std::vector<std::uint8_t> encode_handover(const Launch& launch) {
    std::vector<std::uint8_t> data(launch.working_directory.begin(), launch.working_directory.end());
    for (const std::string& arg : launch.args) {
        // The NUL goes before each argument, so none trails the last one, where decoding would see
        // an extra empty argument.
        data.push_back(0);
        data.insert(data.end(), arg.begin(), arg.end());
    }
    return data;
}

}  // namespace vanto::shell
