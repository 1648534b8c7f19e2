#include "shell/contract/update_notice.h"

#include "web/json.h"

namespace vanto::shell {

UpdateNotice update_notice(const UpdateReady& ready, std::string_view product_name) {
    const std::string product(product_name);
    switch (ready.way) {
    case UpdateWay::package_replaced:
        return UpdateNotice{product + " was updated", "Restart " + product + " to use the new version."};
    case UpdateWay::installer_ready:
        break;
    }
    const std::string named = ready.version.empty() ? product : product + " " + ready.version;
    return UpdateNotice{named + " is ready", "Restart " + product + " to use it."};
}

std::string update_ready_script(const UpdateReady& ready) {
    std::string script = "window.dispatchEvent(new CustomEvent(";
    web::append_json_string_literal(script, kUpdateReadyEvent);
    script += ", { detail: {\"version\":";
    if (ready.version.empty()) {
        script += "null";
    } else {
        web::append_json_string_literal(script, ready.version);
    }
    script += "} }))";
    return script;
}

}  // namespace vanto::shell
