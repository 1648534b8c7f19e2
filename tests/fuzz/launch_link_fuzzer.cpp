// The launch-link test on any argument list (arguments split at NUL): a link
// is found only for exactly one argument after the program path, of the
// shell's scheme, and it is that argument parsed.

#include "fuzz_support.h"
#include "shell/contract/link_scheme_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vanto::fuzz::require;
    const std::string_view input = vanto::fuzz::as_text(data, size);
    const auto args = vanto::fuzz::split_at_nul(input);
    static const std::vector<std::string> kSchemes = {"vanto"};

    const auto link = vanto::shell::find_launch_link(args, kSchemes);
    if (!link) return 0;
    require(args.size() == 2, "a link is the only argument", input);
    require(link->scheme() == "vanto", "a link is of the shell's scheme", input);
    auto parsed = vanto::web::parse_url(args[1]);
    require(parsed.ok() && parsed->href() == link->href(), "a link is its argument parsed", input);
    return 0;
}
