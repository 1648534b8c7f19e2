#pragma once

// The compiled-in configuration: built once at start-up, read-only after.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/permission_table.h"
#include "config/window_icon.h"
#include "web/result.h"
#include "web/semver.h"

namespace vanto::config {

// The shell's own link scheme: registered with the OS, accepted as a launch
// link, and the scheme of the sign-in completion link.
inline constexpr std::string_view kLinkScheme = "vanto";

enum class BridgeIsolation { none };

struct WebViewOptions {
    bool page_globals = true;  // the bridge's and the services' page-side scripts are injected
    std::vector<std::string> declared_windows;  // the set-up step builds the one window in code
    std::optional<std::string> content_security_policy;
    std::optional<std::string> development_content_security_policy;
    bool freeze_prototype = false;
    BridgeIsolation bridge_isolation = BridgeIsolation::none;
};

struct AppSettings {
    // Identity
    std::string product_name;
    std::string version;
    web::SemanticVersion parsed_version;
    std::string identifier;  // the service host's labels reversed, then "desktop"
    std::string package_name;
    std::string package_description;
    std::string package_authors;

    // Service
    std::string service_origin;  // https, no path, no trailing slash
    std::string service_host;

    // Build
    std::string frontend_directory;
    std::optional<std::string> development_url;

    WebViewOptions web_view;
    std::vector<std::string> icon_files;

    // Plug-in configuration as a JSON object text, and the link schemes it names.
    std::string plugin_configuration_json;
    std::vector<std::string> desktop_schemes;

    PermissionTable permissions;
    AssetTable assets;
    std::optional<WindowIcon> window_icon;
};

// The service host's labels in reverse order, then "desktop", dot-separated.
std::string identifier_for_host(std::string_view service_host);

// Builds the record from the compiled-in values. `icon` is the window icon the
// platform loaded from the executable, if it could.
Result<AppSettings> build_app_settings(std::optional<WindowIcon> icon);

}  // namespace vanto::config
