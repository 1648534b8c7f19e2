#include "signin/sign_in_completion.h"

#include <array>

#include "config/app_settings.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "signin/login.h"
#include "web/form_urlencoded.h"
#include "web/json.h"

namespace vanto::signin {

namespace {

constexpr std::string_view kCompletionHost = "auth";

bool is_code_byte(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_completion_link(const web::Url& url) noexcept {
    // The parser keeps a non-special URL's host as written, so "AUTH" is another host.
    return url.scheme() == config::kLinkScheme && url.has_host() && url.host() == kCompletionHost;
}

}  // namespace

bool is_acceptable_code(std::string_view code) noexcept {
    if (code.size() < kMinCodeLength || code.size() > kMaxCodeLength) return false;
    for (const char c : code) {
        if (!is_code_byte(c)) return false;
    }
    return true;
}

std::string exchange_script(std::string_view code, std::string_view verifier, std::string_view next) {
    const std::array<web::JsonStringMember, 2> body{{{"code", code}, {"verifier", verifier}}};
    std::string script =
        "fetch('/auth/desktop/exchange', { method: 'POST', credentials: 'same-origin', "
        "headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(";
    web::append_json_object_of_strings(script, body);
    script += ") })\n  .then((res) => location.assign(res.ok ? ";
    web::append_json_string_literal(script, next);
    script += " : '/login?error=desktop'))\n  .catch(() => location.assign('/login?error=desktop'))";
    return script;
}

void complete_sign_in(const shell::AppHandle& app, const std::vector<web::Url>& urls) {
    for (const web::Url& url : urls) {
        if (!is_completion_link(url)) continue;
        const auto window = app.window(shell::kMainWindowLabel);
        if (!window) continue;
        shell::bring_to_front(*window);

        const auto pairs = web::parse_form_urlencoded(url.query().value_or(std::string_view()));
        const auto code = web::first_form_value(pairs, "code");
        if (!code) continue;

        auto pending = app.state<Login>().take_pending();
        if (!pending) continue;
        // A refused code has used up the pending sign-in: the user starts again.
        if (!is_acceptable_code(*code)) continue;

        (void)window->eval(exchange_script(*code, pending->verifier, pending->next));
    }
}

}  // namespace vanto::signin
