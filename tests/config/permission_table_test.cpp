/*
 * Checks which page may call which command. The fixture builds a fresh permission table from the
 * service origin for each test; the tests look at the entries themselves, then ask decide_call
 * about concrete pages and windows, and finally try the URL opener's own scope. A grant depends on
 * the window's label and on whether the page is local or remote, and a remote page must also have
 * the service's origin.
 */
#include "config/permission_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vanto::config {
namespace {

const std::string kOrigin = VANTO_SERVICE_ORIGIN;

// Granted to the shell's local page and to the service's pages alike. A command added to the table
// for both has to be added here too, or the size check in the first test fails.
constexpr std::array<std::string_view, 13> kGranted{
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

class PermissionTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = build_permission_table(kOrigin);
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // table.
        ASSERT_TRUE(built.ok()) << built.error().message;
        table = std::move(built).value();
    }
    PermissionTable table;
};

constexpr std::string_view kBadge = "plugin:badge|set";
constexpr std::string_view kRestart = "plugin:updater|restart";
// These have one grant instead of two, for remote pages, so the shell's local page is refused.
constexpr std::array<std::string_view, 2> kServiceOnly{kBadge, kRestart};

TEST_F(PermissionTableTest, GrantsTheThirteenCommandsTwiceAndTheBadgeAndRestartToTheServiceOnly) {
    // Comparing the total catches a command that was granted but is listed in neither array; the
    // loops below could not notice it.
    ASSERT_EQ(table.allowed.size(), kGranted.size() + kServiceOnly.size());
    for (const std::string_view command : kServiceOnly) {
        const auto entry = table.allowed.find(command);
        ASSERT_NE(entry, table.allowed.end()) << command;
        // Asserted before the element is read, since indexing an empty list would be undefined
        // behaviour.
        ASSERT_EQ(entry->second.size(), 1u) << command;
        EXPECT_EQ(entry->second[0].context.kind, PageContextKind::remote) << command;
    }
    for (const std::string_view command : kGranted) {
        const auto entry = table.allowed.find(command);
        ASSERT_NE(entry, table.allowed.end()) << command;
        ASSERT_EQ(entry->second.size(), 2u);
        // The order is part of the expectation: the local grant comes first, the remote one
        // second.
        EXPECT_EQ(entry->second[0].context.kind, PageContextKind::local);
        EXPECT_EQ(entry->second[1].context.kind, PageContextKind::remote);
        for (const CommandGrant& grant : entry->second) {
            EXPECT_EQ(grant.window_labels.size(), 1u);
            // An empty list of webview labels means no restriction by webview, not that none may
            // call: a later test calls from a webview named "anything" and is allowed.
            EXPECT_TRUE(grant.webview_labels.empty());
            EXPECT_FALSE(grant.scope);
        }
    }
    EXPECT_TRUE(table.denied.empty());
    // Only the first and the last of the four patterns are compared as text; the opener test at
    // the end covers http and tel through their effect.
    ASSERT_EQ(table.open_url_scope.allow.size(), 4u);
    EXPECT_EQ(table.open_url_scope.allow[0].json, R"({"url":"mailto:*"})");
    EXPECT_EQ(table.open_url_scope.allow[3].json, R"({"url":"https://*"})");
    EXPECT_TRUE(table.open_url_scope.deny.empty());
}

// One call and its expected outcome. The refusal text doubles as the verdict, so a single field
// states both whether the call is allowed and what the page is told.
struct CallCase {
    std::string command;
    std::string window;
    bool local;
    std::string url;
    std::string refusal;  // empty: allowed
};

// The refusal for names that begin with "plugin:", whether or not such a command exists. Other
// names get "not found" instead, and as the prefix is case-sensitive, "PLUGIN:notification|notify"
// is among those.
std::string not_allowed(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

TEST_F(PermissionTableTest, DecidesEachCallFromThePageAndWindow) {
    const std::string notify = "plugin:notification|notify";
    const std::string host = kOrigin.substr(std::string("https://").size());
    const CallCase cases[] = {
        {notify, "main", false, kOrigin + "/app", ""},
        {notify, "main", false, kOrigin + "/", ""},
        {notify, "main", false, kOrigin + "/settings/deep/path?tab=2#section", ""},
        {notify, "main", false, "HTTPS://" + host + "/app", ""},
        {notify, "main", true, "", ""},
        {"plugin:notification|permission_state", "main", false, kOrigin + "/app", ""},
        {"plugin:opener|open_url", "main", true, "", ""},
        // The service host over http is another page context altogether.
        {notify, "main", false, "http://" + host + "/app", not_allowed(notify)},
        {notify, "main", false, "https://evil.example/app", not_allowed(notify)},
        {notify, "main", false, "https://sub." + host + "/app", not_allowed(notify)},
        {notify, "main", false, "https://" + host + "./app", not_allowed(notify)},
        {notify, "main", false, "https://" + host + ":8443/app", not_allowed(notify)},
        {notify, "main", false, "not a url", not_allowed(notify)},
        {notify, "main", false, "", not_allowed(notify)},
        {notify, "main", false, "about:blank", not_allowed(notify)},
        {notify, "other", false, kOrigin + "/app", not_allowed(notify)},
        {notify, "other", true, "", not_allowed(notify)},
        {notify, "Main", true, "", not_allowed(notify)},
        {"plugin:window|set_title", "main", false, kOrigin + "/app", not_allowed("plugin:window|set_title")},
        {"plugin:window|set_size", "main", true, "", not_allowed("plugin:window|set_size")},
        {"plugin:opener|reveal_item_in_dir", "main", false, kOrigin + "/app",
         not_allowed("plugin:opener|reveal_item_in_dir")},
        {"plugin:deep-link|get_current", "main", false, kOrigin + "/app", not_allowed("plugin:deep-link|get_current")},
        {"PLUGIN:notification|notify", "main", false, kOrigin + "/app", "Command PLUGIN:notification|notify not found"},
        {"sign_in", "main", false, kOrigin + "/app", "Command sign_in not found"},
        {"", "main", true, "", "Command  not found"},
        {"plugin:", "main", true, "", not_allowed("plugin:")},
        {std::string(kChannelFetchCommand), "other", false, "https://evil.example/", ""},
        // The badge: the service's pages and frames of its origin only, never the shell's local page.
        {std::string(kBadge), "main", false, kOrigin + "/app", ""},
        {std::string(kBadge), "main", false, kOrigin + "/", ""},
        {std::string(kBadge), "main", true, "", not_allowed(kBadge)},
        {std::string(kBadge), "main", false, "https://evil.example/", not_allowed(kBadge)},
        {std::string(kBadge), "main", false, "null", not_allowed(kBadge)},
        {std::string(kBadge), "other", false, kOrigin + "/app", not_allowed(kBadge)},
        // The restart into an update: likewise, so that neither a frame of another site nor the
        // shell's own page can end the shell.
        {std::string(kRestart), "main", false, kOrigin + "/app", ""},
        {std::string(kRestart), "main", true, "", not_allowed(kRestart)},
        {std::string(kRestart), "main", false, "https://evil.example/", not_allowed(kRestart)},
        {std::string(kRestart), "main", false, "https://" + host + ":8443/app", not_allowed(kRestart)},
        {std::string(kRestart), "other", false, kOrigin + "/app", not_allowed(kRestart)},
    };
    for (const CallCase& c : cases) {
        // The second label is the webview's. It stays "main" throughout, so the cases differ only
        // in window, page and command.
        const CallDecision decision = decide_call(table, c.command, CallingPage{c.window, "main", c.local, c.url});
        EXPECT_EQ(decision.allowed, c.refusal.empty()) << c.command << " from " << c.window << " " << c.url;
        // Also compared for allowed calls, which must leave the refusal empty.
        EXPECT_EQ(decision.refusal, c.refusal) << c.command << " from " << c.url;
    }
}

TEST_F(PermissionTableTest, AllowedCallsCarryTheMatchingGrant) {
    for (const std::string_view command : kGranted) {
        const CallDecision local = decide_call(table, command, CallingPage{"main", "main", true, ""});
        ASSERT_TRUE(local.allowed) << command;
        // Of the command's two grants only the one that fits the calling page is handed back, so a
        // local call never carries the remote grant and the other way round.
        ASSERT_EQ(local.grants.size(), 1u);
        EXPECT_EQ(local.grants[0]->context.kind, PageContextKind::local);

        const std::string page = kOrigin + "/app";
        const CallDecision remote = decide_call(table, command, CallingPage{"main", "anything", false, page});
        ASSERT_TRUE(remote.allowed) << command;
        ASSERT_EQ(remote.grants.size(), 1u);
        EXPECT_EQ(remote.grants[0]->context.kind, PageContextKind::remote);
    }
}

TEST_F(PermissionTableTest, OpenerScopeAllowsWebMailAndPhoneOnly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"https://example.com/page", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"tel:+15550100", true},
        {"https://", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"vanto://auth?code=x", false},
        {"HTTPS://example.com", false},  // the text as the page sent it, not a parsed URL
        {"ftp://example.com", false},
        {"", false},
        {" https://example.com", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(open_url_allowed(table.open_url_scope, url), allowed) << url;
    // The refusal repeats the URL exactly as it was given.
    EXPECT_EQ(open_url_refusal("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
}

}  // namespace
}  // namespace vanto::config
