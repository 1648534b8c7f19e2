// Open links and the path rule on any text. A text the path rule keeps
// resolves to the service's origin, appended or relative. A second launch
// with the text as its link makes the window ask at most one question, whose
// detail reads back as the request, and the navigation that follows any
// answer but a cancel goes to a page of the service.

#include <string>

#include "app/open_link.h"
#include "fuzz_support.h"
#include "shell_under_test.h"
#include "signin/service_path.h"
#include "web/json_reader.h"
#include "web/url_utf8.h"

namespace {

using vanto::fuzz::require;

// The fuzz build wraps the default service origin.
constexpr std::string_view kOrigin = "https://vanto.app";
constexpr std::string_view kScriptStart =
    "(() => {\n  if (location.origin !== \"https://vanto.app\") return false;\n  return "
    "!window.dispatchEvent(new CustomEvent(\"vanto:open\", { cancelable: true, detail: ";
constexpr std::string_view kScriptEnd = " }));\n})()";
constexpr std::string_view kNavigationStart = "location.assign(";

void check_path_rule(std::string_view input) {
    if (!vanto::signin::is_service_path(input)) return;
    auto appended = vanto::web::parse_url(std::string(kOrigin) + std::string(input));
    require(appended.ok() && appended->origin() == kOrigin, "a kept path appended to the origin stays there", input);
    static const auto base = vanto::web::parse_url(std::string(kOrigin) + "/app/page");
    auto relative = vanto::web::parse_url(input, &*base);
    require(relative.ok() && relative->origin() == kOrigin, "a kept path resolved as a link stays there", input);
}

std::string member(const vanto::web::JsonValue& object, std::string_view name) {
    const vanto::web::JsonValue* value = vanto::web::find_member(object, name);
    require(value != nullptr && value->kind == vanto::web::JsonKind::string, "the detail has its three strings");
    return value->text;
}

void check_question(std::string_view script, const vanto::app::OpenRequest& request, std::string_view input) {
    require(script.starts_with(kScriptStart) && script.ends_with(kScriptEnd), "the question has its fixed frame", script);
    auto detail = vanto::web::parse_json(
        script.substr(kScriptStart.size(), script.size() - kScriptStart.size() - kScriptEnd.size()));
    require(detail.ok() && detail->kind == vanto::web::JsonKind::object, "the detail is one JSON object", input);
    require(member(*detail, "path") == request.path && member(*detail, "query") == request.query &&
                member(*detail, "fragment") == request.fragment,
            "the detail reads back as the request", input);
}

void check_navigation(std::string_view script, std::string_view input) {
    require(script.starts_with(kNavigationStart) && script.ends_with(")"), "the navigation has its fixed frame", script);
    auto target = vanto::web::parse_json(script.substr(kNavigationStart.size(),
                                                       script.size() - kNavigationStart.size() - 1));
    require(target.ok() && target->kind == vanto::web::JsonKind::string, "the target is one JSON string", input);
    auto url = vanto::web::parse_url(target->text);
    require(url.ok() && url->origin() == kOrigin, "the window goes to a page of the service", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vanto::fuzz::as_text(data, size);
    check_path_rule(input);

    // The link as a second launch carries it: one argument (NUL ends one), UTF-8.
    if (input.find('\0') != std::string_view::npos) return 0;
    const std::string argument = vanto::web::utf8_decode_without_bom(input);
    auto link = vanto::web::parse_url(argument);
    if (!link) return 0;
    const auto request = vanto::app::read_open_link(*link);
    if (request) {
        require(vanto::signin::is_service_path(
                    vanto::app::open_request_url(kOrigin, *request).substr(kOrigin.size())),
                "the page asked for is a path of the service", input);
    }

    auto& shell = vanto::fuzz::shell_under_test();
    const auto window = shell.main_window();
    const std::size_t asks_before = window->waiting_asks().size();
    const std::size_t scripts_before = window->evaluated_scripts().size();
    const std::size_t requests_before = window->requests().size();
    // The platform's own hand-over of a launch with the text as its only argument.
    require(shell.platform.open_link(argument), "the second launch is handed over", input);
    const auto requests = window->requests();
    const std::size_t asked = window->waiting_asks().size() - asks_before;
    require(asked == (request ? 1u : 0u), "an open link asks once, any other text never", input);
    if (!request) return 0;
    for (std::size_t i = requests_before; i < requests.size(); ++i) {
        if (requests[i].kind == vanto::shell::WindowRequestKind::ask) check_question(requests[i].text, *request, input);
    }
    require(window->answer_ask("false"), "the question waits for its answer", input);
    const auto scripts = window->evaluated_scripts();
    require(scripts.size() == scripts_before + 1, "an answer that is no cancel navigates once", input);
    check_navigation(scripts.back(), input);
    return 0;
}
