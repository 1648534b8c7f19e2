// Globs on any bytes: a pattern, then after a NUL a text. Besides matching the
// two, the text written with every character escaped must match itself and
// nothing shorter, and between two '*' it must match inside any text.

#include <string>

#include "fuzz_support.h"
#include "web/glob.h"
#include "web/url_utf8.h"

namespace {

using namespace vanto::web;
using vanto::fuzz::require;

// Each UTF-8 sequence of `text` after a '\'.
std::string escaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out += '\\';
        out += text.substr(i, length);
        i += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vanto::fuzz::as_text(data, size);
    const std::size_t nul = input.find('\0');
    const std::string_view pattern_text = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    if (auto pattern = compile_glob(pattern_text)) {
        const bool matched = glob_matches(*pattern, text);
        (void)matched;
        require(glob_matches(*pattern, text) == matched, "matching has no memory", input);
    }
    if (!is_valid_utf8(text)) return 0;
    auto exact = compile_glob(escaped(text));
    require(exact.ok(), "an escaped text compiles", input);
    require(glob_matches(*exact, text), "an escaped text matches itself", input);
    if (!text.empty()) require(!glob_matches(*exact, text.substr(1)), "an escaped text needs all of itself", input);
    auto inside = compile_glob("*" + escaped(text) + "*");
    require(inside.ok(), "an escaped text between stars compiles", input);
    require(glob_matches(*inside, "[" + std::string(text) + "]"), "stars take the text around", input);
    return 0;
}
