/*
 * Fills the settings record from compiled-in constants and the icon handed in. The service origin
 * is the root of much of it: the host, the identifier, the description and the permission table
 * all derive from it, so it is checked before they are made. The first check that fails returns an
 * error, and the partly filled record is dropped with it.
 */
#include "config/app_settings.h"

#include <vector>

#include "web/json.h"
#include "web/url.h"

#ifndef VANTO_VERSION
#error "VANTO_VERSION must name the project version"
#endif

namespace vanto::config {

namespace {

constexpr std::string_view kProductName = "VANTO";
constexpr std::string_view kVersion = VANTO_VERSION;
constexpr std::string_view kServiceOrigin = VANTO_SERVICE_ORIGIN;
constexpr std::string_view kPackageName = "vanto-desktop";
constexpr std::string_view kDescriptionPrefix = "VANTO desktop app: a native shell around ";
constexpr std::string_view kFrontendDirectory = "../fallback";

}  // namespace

Result<AppSettings> build_app_settings(std::optional<WindowIcon> icon) {
    AppSettings settings;

    // 1. Identity texts, the frontend directory and the icon list.
    settings.product_name = kProductName;
    settings.version = kVersion;
    settings.package_name = kPackageName;
    settings.package_authors = "";
    settings.service_origin = kServiceOrigin;
    settings.frontend_directory = kFrontendDirectory;
    settings.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};

    auto origin = web::parse_url(settings.service_origin);
    if (!origin) return make_error("the service origin " + settings.service_origin + " is not a URL");
    if (origin->scheme() != "https" || !origin->has_host() || origin->origin() != settings.service_origin) {
        return make_error("the service origin " + settings.service_origin + " is not a serialised https origin");
    }
    settings.service_host = origin->host();
    settings.identifier = identifier_for_host(settings.service_host);

    // 2. Plug-in configuration: the link-scheme service's desktop schemes.
    settings.desktop_schemes = {std::string(kLinkScheme)};
    // Made from the same constant as the list above, so the two cannot disagree. The quotes around
    // the scheme have to come from json_string_literal, as the pieces here have none: the text is
    // {"link-scheme":{"desktop":{"schemes":["vanto"]}}}.
    settings.plugin_configuration_json =
        "{\"link-scheme\":{\"desktop\":{\"schemes\":[" + web::json_string_literal(kLinkScheme) + "]}}}";

    // 3. The window icon, loaded by the platform.
    settings.window_icon = std::move(icon);

    // 4. Package information.
    auto version = web::parse_semantic_version(settings.version);
    // The text form is kept in version and the parsed form beside it, so a version that does not
    // parse stops the build of the record.
    if (!version) return make_error("the version " + settings.version + " is not a semantic version: " +
                                    version.error().message);
    settings.parsed_version = std::move(version).value();
    settings.package_description = std::string(kDescriptionPrefix) + settings.service_origin;

    // 5. Page permissions.
    auto permissions = build_permission_table(settings.service_origin);
    if (!permissions) return permissions.error();
    settings.permissions = std::move(permissions).value();

    // 6. The local asset set; the services' page-side scripts are the platform's own.
    settings.assets = build_asset_table();
    return settings;
}

}  // namespace vanto::config
