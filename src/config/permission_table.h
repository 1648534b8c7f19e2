#pragma once

// Which page, in which window, may call which shell command, and which URLs
// the URL opener may open for a page. Built once at start-up, then only read.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/glob.h"
#include "web/result.h"
#include "web/url_pattern.h"

namespace vanto::config {

// The bridge's own channel-data fetch: always allowed, never in the table.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__VANTO_CHANNEL__|fetch";

enum class PageContextKind { local, remote };

struct PageContext {
    PageContextKind kind = PageContextKind::local;
    std::optional<web::UrlPattern> url_pattern;  // remote only
};

struct CommandGrant {
    PageContext context;
    std::vector<web::GlobPattern> window_labels;
    std::vector<web::GlobPattern> webview_labels;
    std::optional<std::string> scope;  // no grant of ours refers to one
};

struct UrlScopeEntry {
    std::string json;      // the entry as declared, {"url":"..."}
    web::GlobPattern url;  // over the whole URL text
};

struct OpenUrlScope {
    std::vector<UrlScopeEntry> allow;
    std::vector<UrlScopeEntry> deny;
};

struct PermissionTable {
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
    OpenUrlScope open_url_scope;
};

// The thirteen granted commands, each with a grant for the shell's local
// pages and one for pages matching `service_origin` + "/*", both in the window
// labelled "main"; the badge and restart commands with the second grant only; and the opener's scope.
Result<PermissionTable> build_permission_table(std::string_view service_origin);

// The page a call comes from.
struct CallingPage {
    std::string_view window_label;
    std::string_view webview_label;
    bool local = false;    // served by the shell's own asset origin
    std::string_view url;  // the page's current URL, for a remote page
};

struct CallDecision {
    bool allowed = false;
    std::vector<const CommandGrant*> grants;  // when allowed: the grants that matched
    std::string refusal;                      // when refused: the page's rejection text
};

CallDecision decide_call(const PermissionTable& table, std::string_view command, const CallingPage& page);

// Whether the URL opener may open `url` (the text as the page sent it).
bool open_url_allowed(const OpenUrlScope& scope, std::string_view url) noexcept;
std::string open_url_refusal(std::string_view url);

}  // namespace vanto::config
