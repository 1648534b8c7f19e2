// The handover decoder on any payload of either kind (or another): the
// decoded launch is UTF-8, and a UTF-8 payload of the current kind is encoded
// back to the same bytes.

#include <span>

#include "fuzz_support.h"
#include "shell/contract/handover.h"
#include "web/url_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vanto::shell;
    using vanto::fuzz::require;
    if (size == 0) return 0;
    const std::uint32_t kinds[] = {kHandoverKindArgs, kHandoverKindLegacy, data[0]};
    const std::uint32_t kind = kinds[data[0] % 3];
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    const std::string_view input = vanto::fuzz::as_text(payload.data(), payload.size());

    auto launch = decode_handover(kind, payload);
    if (!launch) {
        require(kind != kHandoverKindArgs && kind != kHandoverKindLegacy, "both kinds are always handled", input);
        return 0;
    }
    require(vanto::web::is_valid_utf8(launch->working_directory), "the folder is UTF-8", input);
    for (const auto& arg : launch->args) require(vanto::web::is_valid_utf8(arg), "arguments are UTF-8", input);
    if (kind == kHandoverKindArgs && vanto::web::is_valid_utf8(input)) {
        const auto encoded = encode_handover(*launch);
        require(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()) == input,
                "a UTF-8 payload encodes back to itself", input);
    }
    return 0;
}
