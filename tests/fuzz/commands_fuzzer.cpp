// The page-command dispatcher through the in-memory shell, with any command
// name, argument bytes and calling page. Input: a selector byte, then the
// command, the arguments and a page URL, split at NUL. Every call gets a
// reply; a resolved reply is JSON; a page that may not call gets the refusal
// and changes nothing; the URL opener only ever opens what its scope allows.

#include <string>

#include "fuzz_support.h"
#include "shell_under_test.h"
#include "web/json_reader.h"

namespace {

using vanto::fuzz::require;
using vanto::shell::CallerContext;

bool opener_may_open(std::string_view url) {
    for (std::string_view allowed : {"mailto:", "tel:", "http://", "https://"})
        if (url.starts_with(allowed)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input = vanto::fuzz::as_text(data + 1, size - 1);
    auto pieces = vanto::fuzz::split_at_nul(input);
    pieces.resize(std::max<std::size_t>(pieces.size(), 3));
    const std::string& command = pieces[0];
    const std::string& args = pieces[1];

    const std::string service_page = vanto::testing::kServiceOrigin + "/app";
    CallerContext caller;
    bool may_call = true;
    switch (data[0] % 5) {
    case 0: caller = {"main", "main", false, service_page}; break;
    case 1: caller = {"main", "main", true, "vanto-asset://localhost/"}; break;
    case 2: caller = {"main", "main", false, pieces[2]}; may_call = false; break;
    case 3: caller = {"second", "second", false, service_page}; may_call = false; break;
    default: caller = {"main", "main", false, vanto::testing::kServiceOrigin + pieces[2]}; break;
    }
    // A page URL the fuzzer wrote may still be a service page.
    if (!may_call) {
        auto url = vanto::web::parse_url(caller.url);
        may_call = caller.window_label == "main" && url && url->origin() == vanto::testing::kServiceOrigin;
    }

    auto& shell = vanto::fuzz::shell_under_test();
    const std::size_t notifications_before = shell.platform.shown_notifications().size();
    const std::size_t opened_before = shell.platform.opened_urls().size();
    const std::size_t requests_before = shell.main_window()->requests().size();

    const auto reply = shell.platform.call(caller, command, args);
    require(reply.has_value(), "every call gets a reply", input);
    if (reply->ok) {
        auto value = vanto::web::parse_json(reply->json);
        require(value.ok(), "a resolved reply is JSON", reply->json);
    } else {
        require(!reply->json.empty(), "a rejection says why", input);
    }

    const auto opened = shell.platform.opened_urls();
    for (std::size_t i = opened_before; i < opened.size(); ++i) {
        require(opener_may_open(opened[i].url), "only URLs in the opener's scope are opened", opened[i].url);
        require(!opened[i].with.has_value(), "a page never names the program", input);
    }
    if (!may_call) {
        require(!reply->ok, "a page that may not call is refused", input);
        require(shell.platform.shown_notifications().size() == notifications_before && opened.size() == opened_before &&
                    shell.main_window()->requests().size() == requests_before,
                "a refused call changes nothing", input);
    }
    return 0;
}
