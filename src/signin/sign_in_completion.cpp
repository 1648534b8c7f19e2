#include "signin/sign_in_completion.h"

#include <array>

#include "config/app_settings.h"
#include "shell/contract/main_window.h"
#include "shell/contract/shell.h"
#include "shell/session/service_identity.h"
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

std::string sign_in_failed_script(std::string_view service_origin) {
    std::string url(service_origin);
    url += kSignInFailedPath;
    std::string script = "location.assign(";
    web::append_json_string_literal(script, url);
    script += ")";
    return script;
}

std::string exchange_script(std::string_view service_origin, std::string_view code, std::string_view verifier,
                            std::string_view next) {
    const std::array<web::JsonStringMember, 2> body{{{"code", code}, {"verifier", verifier}}};
    // `location` cannot be replaced or shadowed by a page, unlike `fetch` and
    // `JSON`: a document of another origin learns neither code nor verifier,
    // and the window goes back to the service, which says the sign-in failed.
    std::string script = "if (location.origin !== ";
    web::append_json_string_literal(script, service_origin);
    script += ") " + sign_in_failed_script(service_origin) + ";\nelse ";
    script +=
        "fetch('/auth/desktop/exchange', { method: 'POST', credentials: 'same-origin', "
        "headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(";
    web::append_json_object_of_strings(script, body);
    script += ") })\n  .then((res) => location.assign(res.ok ? ";
    web::append_json_string_literal(script, next);
    script += " : '/login?error=desktop'))\n  .catch(() => location.assign('/login?error=desktop'))";
    return script;
}

namespace {

// The page's part of a completion link: the exchange, when the link carries an
// acceptable code for the pending sign-in.
void hand_code_to_page(const shell::AppHandle& app, shell::Window& window, const web::Url& url) {
    const auto pairs = web::parse_form_urlencoded(url.query().value_or(std::string_view()));
    const auto code = web::first_form_value(pairs, "code");
    if (!code) return;

    auto pending = app.state<Login>().take_pending();
    if (!pending) return;
    // A refused code has used up the pending sign-in: the user starts again.
    if (!is_acceptable_code(*code)) return;

    const std::string& service_origin = app.settings().service_origin;
    // The code and the verifier go only to a document of the service. One
    // of another origin (a frame's document that took the window) gets the
    // service's sign-in-failed page instead, so the user sees what happened
    // and can start again. The script checks once more where it runs, as
    // the document may change before it does.
    const auto service = shell::ServiceIdentity::of_origin(service_origin);
    if (const auto shown = window.top_level_origin(); !service || (shown && !service->may_grant(*shown))) {
        (void)window.eval(sign_in_failed_script(service_origin));
        return;
    }
    (void)window.eval(exchange_script(service_origin, *code, pending->verifier, pending->next));
}

}  // namespace

void complete_sign_in(const shell::AppHandle& app, const std::vector<web::Url>& urls) {
    for (const web::Url& url : urls) {
        if (!is_completion_link(url)) continue;
        const auto window = app.window(shell::kMainWindowLabel);
        if (!window) continue;
        // The page's work first: raising the window repaints it, which would
        // otherwise come before the exchange on a busy machine.
        hand_code_to_page(app, *window, url);
        shell::bring_to_front(*window);
    }
}

}  // namespace vanto::signin
