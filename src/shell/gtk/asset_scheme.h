#pragma once

// The shell's local asset origin, vanto-asset://localhost: every request is
// answered from the compiled-in asset table.

#include <webkit/webkit.h>

#include <string>

#include "config/asset_table.h"
#include "shell/session/service_identity.h"

namespace vanto::shell::gtk {

class AssetScheme {
public:
    AssetScheme(const config::AssetTable& assets, ServiceIdentity service)
        : assets_(assets), service_(std::move(service)) {}

    void handle(WebKitURISchemeRequest* request);

private:
    const config::AssetTable& assets_;
    ServiceIdentity service_;
};

}  // namespace vanto::shell::gtk
