#pragma once

// The shell's local asset origin, vanto-asset://localhost: every request is
// answered from the compiled-in asset table.

#include <webkit/webkit.h>

#include <string>

#include "config/asset_table.h"

namespace vanto::shell::gtk {

class AssetScheme {
public:
    AssetScheme(const config::AssetTable& assets, std::string service_origin)
        : assets_(assets), service_origin_(std::move(service_origin)) {}

    void handle(WebKitURISchemeRequest* request);

private:
    const config::AssetTable& assets_;
    std::string service_origin_;
};

}  // namespace vanto::shell::gtk
