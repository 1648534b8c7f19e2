/*
 * Answers a page's call to a shell command. dispatch_command first asks the permission table
 * whether the calling page may run the command, then parses the argument text, then looks the name
 * up in kCommands and runs its handler. Handlers check the members they need, act through the
 * AppHandle and return a CommandReply that holds either JSON for the page or a rejection text.
 * Nothing is kept here between calls; lasting state sits behind the AppHandle.
 */
#include "shell/commands/commands.h"

#include <array>
#include <optional>
#include <string>

#include "config/app_settings.h"
#include "config/permission_table.h"
#include "shell/commands/app_badge.h"
#include "shell/commands/events.h"
#include "shell/contract/shell.h"
#include "web/json_reader.h"

namespace vanto::shell {

namespace {

// The text must already be JSON, which is why notification_state passes its word with quotes
// inside; reject takes a plain message instead.
CommandReply resolve(std::string json) { return CommandReply{true, std::move(json)}; }
CommandReply reject(std::string message) { return CommandReply{false, std::move(message)}; }

CommandReply resolve_null() { return resolve("null"); }

// Success has no value to give, so the page gets null; a failure passes the error's message on to
// the page unchanged.
CommandReply reply_from(const Result<void>& result) {
    if (!result) return reject(result.error().message);
    return resolve_null();
}

// Holds references to dispatch_command's parameters and locals, so a handler must not keep it, or
// a pointer from string_member, past its return.
struct CommandCall {
    const AppHandle& app;
    const CallerContext& caller;
    const web::JsonValue& args;
};

// A missing member and one of another kind both give nullptr; an empty string still gives a
// pointer, so event_listen tests for that separately.
const std::string* string_member(const web::JsonValue& object, std::string_view name) {
    const web::JsonValue* member = web::find_member(object, name);
    if (member == nullptr || member->kind != web::JsonKind::string) return nullptr;
    return &member->text;
}

std::optional<std::uint64_t> safe_integer_member(const web::JsonValue& object, std::string_view name) {
    const web::JsonValue* member = web::find_member(object, name);
    if (member == nullptr) return std::nullopt;
    return web::json_as_safe_integer(*member);
}

// The reply is the new subscription's id as a bare number, which the page has to hand back as
// eventId to unsubscribe.
CommandReply event_listen(const CommandCall& call) {
    const std::string* event = string_member(call.args, "event");
    if (event == nullptr || event->empty()) return reject("listen: event must be a non-empty string");
    const auto handler = safe_integer_member(call.args, "handler");
    if (!handler) return reject("listen: handler must be a whole number from 0 to 2^53 - 1");
    return resolve(std::to_string(call.app.events().listen(*event, *handler)));
}

CommandReply event_unlisten(const CommandCall& call) {
    const std::string* event = string_member(call.args, "event");
    if (event == nullptr) return reject("unlisten: event must be a string");
    const auto id = safe_integer_member(call.args, "eventId");
    if (!id) return reject("unlisten: eventId must be a whole number from 0 to 2^53 - 1");
    // An entry goes only if event and id both match; when none does, the page still gets null.
    call.app.events().unlisten(*event, *id);
    return resolve_null();
}

CommandReply notification_granted(const CommandCall&) { return resolve("true"); }

// The OS owns the permission; a page of the shell always sees it granted.
CommandReply notification_state(const CommandCall&) { return resolve("\"granted\""); }

CommandReply notification_notify(const CommandCall& call) {
    const web::JsonValue* options = web::find_member(call.args, "options");
    if (options == nullptr || options->kind != web::JsonKind::object) {
        return reject("notify: options must be an object");
    }
    const web::JsonValue* id = web::find_member(*options, "id");
    // A missing id and one that is not a 32-bit integer end in the same rejection, because both
    // leave id_value empty.
    const auto id_value = id ? web::json_as_int32(*id) : std::nullopt;
    if (!id_value) return reject("notify: options.id must be a whole number that fits 32 bits");
    const std::string* title = string_member(*options, "title");
    if (title == nullptr) return reject("notify: options.title must be a string");
    const std::string* body = string_member(*options, "body");
    if (body == nullptr) return reject("notify: options.body must be a string");
    return reply_from(call.app.notifications().notify(Notification{*id_value, *title, *body}));
}

CommandReply opener_open_url(const CommandCall& call) {
    const std::string* url = string_member(call.args, "url");
    if (url == nullptr) return reject("open_url: url must be a string");
    // A page chooses the URL, never the program that opens it: naming an
    // application would let any allowed page start any program on the machine.
    if (const web::JsonValue* named = web::find_member(call.args, "with");
        named != nullptr && named->kind != web::JsonKind::null) {
        return reject("open_url: pages may not name the application to open with");
    }
    // The string matched against the scope is the very one passed to open_url below; altering it
    // in between would open something that was not checked.
    if (!config::open_url_allowed(call.app.settings().permissions.open_url_scope, *url)) {
        return reject(config::open_url_refusal(*url));
    }
    return reply_from(call.app.open_url(*url, std::nullopt));
}

// Window commands act on the window that holds the calling page, whatever label the page names.
std::shared_ptr<Window> caller_window(const CommandCall& call) { return call.app.window(call.caller.window_label); }

CommandReply no_window(const CommandCall& call) { return reject("window " + call.caller.window_label + " not found"); }

// The shared pointer keeps the window alive while the request runs, and a label with no window
// behind it becomes a rejection instead of a null dereference.
CommandReply on_caller_window(const CommandCall& call, Result<void> (Window::*request)()) {
    const auto window = caller_window(call);
    return window ? reply_from(((*window).*request)()) : no_window(call);
}

CommandReply window_close(const CommandCall& call) { return on_caller_window(call, &Window::close); }
CommandReply window_minimize(const CommandCall& call) { return on_caller_window(call, &Window::minimize); }
CommandReply window_toggle_maximize(const CommandCall& call) {
    return on_caller_window(call, &Window::toggle_maximize);
}
CommandReply window_start_dragging(const CommandCall& call) {
    return on_caller_window(call, &Window::start_dragging);
}

CommandReply window_is_maximized(const CommandCall& call) {
    const auto window = caller_window(call);
    if (!window) return no_window(call);
    // Two tests are needed: the result itself says whether the query worked, and only its value
    // says whether the window is maximized.
    const auto maximized = window->is_maximized();
    if (!maximized) return reject(maximized.error().message);
    return resolve(*maximized ? "true" : "false");
}

CommandReply badge_set(const CommandCall& call) {
    // Checked before the window is looked up, so unusable contents are reported even when the
    // window is gone.
    const auto badge = badge_from_arguments(call.args);
    if (!badge) return reject("set: contents must be null or a whole number from 0 to 2^31 - 1");
    const auto window = caller_window(call);
    return window ? reply_from(window->set_badge(*badge)) : no_window(call);
}

// Only once a new version is in place: a page cannot end the shell for nothing.
CommandReply updater_restart(const CommandCall& call) { return reply_from(call.app.updater().restart()); }

// The shell opens no channels, so there is never data to fetch.
CommandReply channel_fetch(const CommandCall&) { return reject("no channel of the shell holds data"); }

struct CommandEntry {
    std::string_view command;
    CommandReply (*run)(const CommandCall&);
};

// Matched by exact name, so the order is free. The size is written out: a seventeenth entry needs
// it raised, while a size above the number of entries would leave one with an empty name and a
// null run.
constexpr std::array<CommandEntry, 16> kCommands{{
    {config::kChannelFetchCommand, channel_fetch},
    {"plugin:badge|set", badge_set},
    {"plugin:event|listen", event_listen},
    {"plugin:event|unlisten", event_unlisten},
    {"plugin:notification|is_permission_granted", notification_granted},
    {"plugin:notification|notify", notification_notify},
    {"plugin:notification|permission_state", notification_state},
    {"plugin:notification|request_permission", notification_state},
    {"plugin:opener|open_url", opener_open_url},
    {"plugin:updater|restart", updater_restart},
    {"plugin:window|close", window_close},
    {"plugin:window|internal_toggle_maximize", window_toggle_maximize},
    {"plugin:window|is_maximized", window_is_maximized},
    {"plugin:window|minimize", window_minimize},
    {"plugin:window|start_dragging", window_start_dragging},
    {"plugin:window|toggle_maximize", window_toggle_maximize},
}};

Result<web::JsonValue> read_arguments(std::string_view args_json) {
    // A call without arguments may come with no body at all.
    if (args_json.find_first_not_of(" \t\n\r") == std::string_view::npos) {
        // An empty object stands in for the absent body, so handlers can look up members as usual
        // and give their own message for a missing one.
        web::JsonValue empty;
        empty.kind = web::JsonKind::object;
        return empty;
    }
    auto args = web::parse_json(args_json);
    if (!args) return args;
    if (args->kind != web::JsonKind::object) return make_error("the arguments must be a JSON object");
    return args;
}

}  // namespace

CommandReply dispatch_command(const AppHandle& app, const CallerContext& caller, std::string_view command,
                              std::string_view args_json) {
    const config::CallingPage page{caller.window_label, caller.webview_label, caller.local, caller.url};
    // Decided before the arguments are parsed, so a refused call gets the refusal text even when
    // its arguments are malformed.
    const config::CallDecision decision = config::decide_call(app.settings().permissions, command, page);
    if (!decision.allowed) return reject(decision.refusal);

    const auto args = read_arguments(args_json);
    if (!args) return reject(std::string(command) + ": " + args.error().message);

    const CommandCall call{app, caller, *args};
    for (const CommandEntry& entry : kCommands) {
        if (entry.command == command) return entry.run(call);
    }
    // Granted in the table but not offered here: a table and code out of step.
    return reject("Command " + std::string(command) + " not found");
}

}  // namespace vanto::shell
