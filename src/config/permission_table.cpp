/*
 * Builds the table of commands that pages may call and judges calls against it. Each listed
 * command holds grants that tie a window label to a kind of page, local or of the service.
 * decide_call gathers the grants that fit the caller and allows a plugin command when at least one
 * does. URLs to be opened are judged separately by open_url_allowed, using the scope kept in the
 * same table.
 */
#include "config/permission_table.h"

#include <array>

#include "web/json.h"
#include "web/url.h"

namespace vanto::config {

namespace {

// Each of these gets two grants, one for local pages and one for the service's pages.
constexpr std::array<std::string_view, 13> kGrantedCommands{
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:notification|is_permission_granted",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|request_permission",
    "plugin:opener|open_url",
    "plugin:window|close",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_maximized",
    "plugin:window|minimize",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

// Commands for the service's own pages only: the shell's local pages have no
// unread items to count, and no say in when the shell restarts into an update.
constexpr std::array<std::string_view, 2> kServiceOnlyCommands{
    "plugin:badge|set",
    "plugin:updater|restart",
};

// Must match the label the main window is built with; otherwise every command listed here is
// refused.
constexpr std::string_view kGrantedWindowLabel = "main";
constexpr std::array<std::string_view, 4> kOpenUrlAllow{"mailto:*", "tel:*", "http://*", "https://*"};
constexpr std::string_view kPluginPrefix = "plugin:";

// Only window_labels is filled, so grants made here never match through a webview label.
Result<CommandGrant> make_grant(PageContext context) {
    auto window_label = web::compile_glob(kGrantedWindowLabel);
    if (!window_label) return make_error("window label pattern: " + window_label.error().message);
    CommandGrant grant;
    grant.context = std::move(context);
    grant.window_labels.push_back(std::move(window_label).value());
    return grant;
}

// An empty list matches nothing, so a grant without labels of either sort applies nowhere.
bool any_glob_matches(const std::vector<web::GlobPattern>& patterns, std::string_view text) noexcept {
    for (const web::GlobPattern& pattern : patterns) {
        if (web::glob_matches(pattern, text)) return true;
    }
    return false;
}

// A local grant covers local pages only, and a URL grant never covers a local page. A null
// page_url fails every URL grant.
bool context_matches(const PageContext& context, const CallingPage& page, const web::Url* page_url) noexcept {
    if (context.kind == PageContextKind::local) return page.local;
    if (page.local || page_url == nullptr || !context.url_pattern) return false;
    return web::url_pattern_matches(*context.url_pattern, *page_url);
}

bool any_scope_entry_matches(const std::vector<UrlScopeEntry>& entries, std::string_view url) noexcept {
    for (const UrlScopeEntry& entry : entries) {
        if (web::glob_matches(entry.url, url)) return true;
    }
    return false;
}

// Compiles the pattern anew for each command, so each grant owns its copy.
Result<CommandGrant> make_service_grant(const std::string& service_pattern) {
    auto pattern = web::compile_url_pattern(service_pattern);
    if (!pattern) return make_error("URL pattern " + service_pattern + ": " + pattern.error().message);
    return make_grant(PageContext{PageContextKind::remote, std::move(pattern).value()});
}

}  // namespace

Result<PermissionTable> build_permission_table(std::string_view service_origin) {
    const std::string service_pattern = std::string(service_origin) + "/*";
    PermissionTable table;
    for (const std::string_view command : kGrantedCommands) {
        auto local = make_grant(PageContext{PageContextKind::local, std::nullopt});
        if (!local) return local.error();
        auto remote = make_service_grant(service_pattern);
        if (!remote) return remote.error();
        auto& grants = table.allowed[std::string(command)];
        grants.push_back(std::move(local).value());
        grants.push_back(std::move(remote).value());
    }
    for (const std::string_view command : kServiceOnlyCommands) {
        auto remote = make_service_grant(service_pattern);
        if (!remote) return remote.error();
        table.allowed[std::string(command)].push_back(std::move(remote).value());
    }
    for (const std::string_view allowed_url : kOpenUrlAllow) {
        auto glob = web::compile_glob(allowed_url);
        if (!glob) return make_error("URL scope pattern " + std::string(allowed_url) + ": " + glob.error().message);
        // Keeps the pattern as JSON text beside its compiled form, for example {"url":"tel:*"}.
        table.open_url_scope.allow.push_back(
            UrlScopeEntry{"{\"url\":" + web::json_string_literal(allowed_url) + "}", std::move(glob).value()});
    }
    return table;
}

// The order of the checks matters: the channel fetch passes first, then the prefix, the denied
// list and the allowed list are consulted, and only then is the calling page compared with the
// grants.
CallDecision decide_call(const PermissionTable& table, std::string_view command, const CallingPage& page) {
    CallDecision decision;
    // Allowed with no grants attached, so an empty grants list does not by itself mean a refusal;
    // allowed is the field to test.
    if (command == kChannelFetchCommand) {
        decision.allowed = true;
        return decision;
    }
    // Without the prefix it would be one of the shell's own commands, and the shell registers none.
    if (!command.starts_with(kPluginPrefix)) {
        decision.refusal = "Command " + std::string(command) + " not found";
        return decision;
    }
    const std::string refusal = "Command " + std::string(command) + " not allowed by ACL";
    // Looked up before the allowed entries, so a command in both is refused.
    if (table.denied.contains(command)) {
        decision.refusal = refusal;
        return decision;
    }
    const auto entry = table.allowed.find(command);
    if (entry == table.allowed.end()) {
        decision.refusal = refusal;
        return decision;
    }

    // Judged afresh at every call: a page that has left the service has left its grants behind.
    std::optional<web::Url> page_url;
    // A URL that does not parse leaves page_url empty, and the page then matches no URL grant.
    // Local pages are matched without their URL.
    if (!page.local) {
        auto parsed = web::parse_url(page.url);
        if (parsed) page_url = std::move(parsed).value();
    }
    for (const CommandGrant& grant : entry->second) {
        const bool in_window = any_glob_matches(grant.window_labels, page.window_label) ||
                               any_glob_matches(grant.webview_labels, page.webview_label);
        if (in_window && context_matches(grant.context, page, page_url ? &*page_url : nullptr)) {
            // Points into the table, so the table must outlive the decision and its grant lists
            // must not change meanwhile.
            decision.grants.push_back(&grant);
        }
    }
    if (decision.grants.empty()) {
        decision.refusal = refusal;
        return decision;
    }
    decision.allowed = true;
    return decision;
}

bool open_url_allowed(const OpenUrlScope& scope, std::string_view url) noexcept {
    if (any_scope_entry_matches(scope.deny, url)) return false;
    return any_scope_entry_matches(scope.allow, url);
}

std::string open_url_refusal(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace vanto::config
