// Semantic versions on any bytes: an accepted text is exactly its version
// written back, so nothing before, inside or after it was skipped.

#include <string>

#include "fuzz_support.h"
#include "web/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vanto::fuzz::as_text(data, size);
    auto version = vanto::web::parse_semantic_version(input);
    if (!version) return 0;
    std::string written = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                          std::to_string(version->patch);
    if (!version->pre_release.empty()) written += "-" + version->pre_release;
    if (!version->build.empty()) written += "+" + version->build;
    vanto::fuzz::require(written == input, "an accepted version is its own text", input);
    auto again = vanto::web::parse_semantic_version(written);
    vanto::fuzz::require(again.ok() && *again == *version, "a written version reads the same", input);
    return 0;
}
