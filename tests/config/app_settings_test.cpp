/*
 * Checks the settings that the shell is built with: the fixed values, those derived from the
 * service origin and the plug-in configuration in JSON form. The origin comes from the build, so
 * expectations that depend on it are computed from kOrigin instead of being written out.
 */
#include "config/app_settings.h"

#include <gtest/gtest.h>

#include "web/json_reader.h"
#include "web/url.h"

namespace vanto::config {
namespace {

const std::string kOrigin = VANTO_SERVICE_ORIGIN;

TEST(AppSettings, HoldsTheCompiledInValues) {
    // Two by two pixels with four bytes each, so 16 bytes in all: the buffer length agrees with
    // the stated width and height.
    WindowIcon icon{std::vector<std::uint8_t>(4 * 2 * 2, 0xFF), 2, 2};
    auto built = build_app_settings(icon);
    ASSERT_TRUE(built.ok()) << built.error().message;
    const AppSettings& settings = *built;

    EXPECT_EQ(settings.product_name, "VANTO");
    EXPECT_EQ(settings.version, "0.1.3");
    // The last two parts of the semantic version are empty, as "0.1.3" has nothing after its three
    // numbers.
    EXPECT_EQ(settings.parsed_version, (web::SemanticVersion{0, 1, 3, "", ""}));
    EXPECT_EQ(settings.package_name, "vanto-desktop");
    EXPECT_EQ(settings.package_description, "VANTO desktop app: a native shell around " + kOrigin);
    EXPECT_EQ(settings.package_authors, "");
    EXPECT_EQ(settings.service_origin, kOrigin);
    auto origin = web::parse_url(kOrigin);
    ASSERT_TRUE(origin.ok());
    EXPECT_EQ(settings.service_host, origin->host());
    // Shows only that the settings use identifier_for_host on the origin's host. What that
    // function returns is checked with literal values in the last test of this file.
    EXPECT_EQ(settings.identifier, identifier_for_host(origin->host()));
    EXPECT_EQ(settings.frontend_directory, "../fallback");
    EXPECT_FALSE(settings.development_url);
    EXPECT_TRUE(settings.web_view.page_globals);
    EXPECT_TRUE(settings.web_view.declared_windows.empty());
    EXPECT_FALSE(settings.web_view.content_security_policy);
    EXPECT_FALSE(settings.web_view.development_content_security_policy);
    EXPECT_FALSE(settings.web_view.freeze_prototype);
    EXPECT_EQ(settings.web_view.bridge_isolation, BridgeIsolation::none);
    EXPECT_EQ(settings.icon_files, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.ico"}));
    EXPECT_EQ(settings.desktop_schemes, std::vector<std::string>{"vanto"});
    ASSERT_TRUE(settings.window_icon);
    EXPECT_EQ(settings.window_icon->width, 2u);
    // Counts commands, not grants: a command granted to both local and remote pages is still one
    // entry.
    EXPECT_EQ(settings.permissions.allowed.size(), 15u);  // the thirteen, the badge and the restart
    EXPECT_EQ(settings.assets.entries.size(), 1u);

    // The plug-in configuration is a JSON object naming the link scheme.
    auto plugins = web::parse_json(settings.plugin_configuration_json);
    ASSERT_TRUE(plugins.ok()) << settings.plugin_configuration_json;
    // Each level is asserted to be present before the next lookup dereferences it, so a missing
    // member fails the test instead of crashing it.
    const web::JsonValue* link_scheme = web::find_member(*plugins, "link-scheme");
    ASSERT_NE(link_scheme, nullptr);
    const web::JsonValue* desktop = web::find_member(*link_scheme, "desktop");
    ASSERT_NE(desktop, nullptr);
    const web::JsonValue* schemes = web::find_member(*desktop, "schemes");
    ASSERT_NE(schemes, nullptr);
    ASSERT_EQ(schemes->items.size(), 1u);
    EXPECT_EQ(schemes->items[0].text, "vanto");
}

TEST(AppSettings, NoIconIsNotAnError) {
    // The icon is optional: without one the build still succeeds and the field stays empty.
    auto built = build_app_settings(std::nullopt);
    ASSERT_TRUE(built.ok());
    EXPECT_FALSE(built->window_icon);
}

TEST(AppSettings, IdentifierReversesTheHostLabels) {
    // The labels are split at the dots, put in reverse order and followed by "desktop":
    // app.vanto.example.org becomes org.example.vanto.app, then org.example.vanto.app.desktop. A
    // host with a single label has nothing to reverse.
    const std::pair<std::string, std::string> cases[] = {
        {"vanto.app", "app.vanto.desktop"},
        {"example.com", "com.example.desktop"},
        {"app.vanto.example.org", "org.example.vanto.app.desktop"},
        {"localhost", "localhost.desktop"},
    };
    for (const auto& [host, identifier] : cases) EXPECT_EQ(identifier_for_host(host), identifier) << host;
}

}  // namespace
}  // namespace vanto::config
