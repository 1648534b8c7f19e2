// complete_sign_in on any delivery of links (pieces split at NUL; a last piece
// after a 0x01 byte is the pending sign-in's next path) with a sign-in pending.
// Whatever the links hold, the page gets at most one script, only from a
// completion link, with an acceptable code, the pending verifier and the next
// path as one JSON string literal that reads back as that path.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell_under_test.h"
#include "signin/login.h"
#include "signin/sign_in_completion.h"
#include "web/form_urlencoded.h"
#include "web/json_reader.h"
#include "web/url_utf8.h"

namespace {

using vanto::fuzz::require;

constexpr std::string_view kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The fuzz build wraps the default service origin.
constexpr std::string_view kScriptStart =
    "if (location.origin !== \"https://vanto.app\") location.assign(\"https://vanto.app/login?error=desktop\");\n"
    "else fetch('/auth/desktop/exchange', { method: 'POST', credentials: 'same-origin', headers: { 'Content-Type': "
    "'application/json' }, body: JSON.stringify({\"code\":\"";
constexpr std::string_view kAfterCode = "\",\"verifier\":\"";
constexpr std::string_view kBeforeNext = "\"}) })\n  .then((res) => location.assign(res.ok ? ";
constexpr std::string_view kScriptEnd =
    " : '/login?error=desktop'))\n  .catch(() => location.assign('/login?error=desktop'))";

// The script's pieces: code, verifier and next literal, or a broken property.
void check_script(std::string_view script, std::string_view next, std::string_view input) {
    require(script.starts_with(kScriptStart) && script.ends_with(kScriptEnd), "the script has its fixed frame", script);
    std::string_view rest = script.substr(kScriptStart.size(), script.size() - kScriptStart.size() - kScriptEnd.size());
    const std::size_t code_end = rest.find('"');
    require(code_end != std::string_view::npos, "the code ends its literal", script);
    require(vanto::signin::is_acceptable_code(rest.substr(0, code_end)), "only an acceptable code is sent", script);
    rest.remove_prefix(code_end);
    require(rest.starts_with(kAfterCode), "the verifier follows the code", script);
    rest.remove_prefix(kAfterCode.size());
    require(rest.starts_with(kVerifier), "the pending verifier is sent", script);
    rest.remove_prefix(kVerifier.size());
    require(rest.starts_with(kBeforeNext), "the next path follows the body", script);
    rest.remove_prefix(kBeforeNext.size());
    auto literal = vanto::web::parse_json(rest);
    require(literal.ok() && literal->kind == vanto::web::JsonKind::string && literal->text == next,
            "the next path is one JSON string literal of itself", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vanto::fuzz::as_text(data, size);
    std::string_view links_text = input;
    std::string next = "/app";
    if (const std::size_t split = input.rfind('\x01'); split != std::string_view::npos) {
        links_text = input.substr(0, split);
        next = std::string(input.substr(split + 1));
        // The JSON reader checks the literal; a path of the service is UTF-8.
        if (!vanto::web::is_valid_utf8(next)) return 0;
    }
    std::vector<vanto::web::Url> delivery;
    bool any_completion_code = false;
    for (const std::string& piece : vanto::fuzz::split_at_nul(links_text)) {
        auto url = vanto::web::parse_url(piece);
        if (!url) continue;
        if (url->scheme() == "vanto" && url->host() == "auth") {
            const auto pairs = vanto::web::parse_form_urlencoded(url->query().value_or(""));
            any_completion_code = any_completion_code || vanto::web::first_form_value(pairs, "code").has_value();
        }
        delivery.push_back(std::move(url).value());
    }

    auto& shell = vanto::fuzz::shell_under_test();
    shell.login().replace_pending({std::string(kVerifier), next});
    const std::size_t scripts_before = shell.main_window()->evaluated_scripts().size();
    vanto::signin::complete_sign_in(shell.app(), delivery);
    const auto scripts = shell.main_window()->evaluated_scripts();
    const bool still_pending = shell.login().take_pending().has_value();

    require(scripts.size() <= scripts_before + 1, "one pending sign-in makes at most one script", input);
    if (scripts.size() > scripts_before) {
        require(!still_pending, "a sent code uses up the pending sign-in", input);
        check_script(scripts.back(), next, input);
    }
    if (!still_pending) require(any_completion_code, "only a completion link with a code takes the sign-in", input);
    return 0;
}
