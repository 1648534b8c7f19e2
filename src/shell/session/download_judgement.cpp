#include "shell/session/download_judgement.h"

#include "web/url.h"

namespace vanto::shell {

bool is_service_download(std::string_view download_url, const ServiceIdentity& service) {
    const auto url = web::parse_url(download_url);
    if (!url) return false;
    const std::string_view scheme = url->scheme();
    if (scheme != "https" && scheme != "http" && scheme != "blob") return false;
    return service.may_grant(url->origin());
}

bool may_download(const DownloadStart& start, const ServiceIdentity& service) {
    if (start.user_activation || is_service_download(start.url, service)) return true;
    return start.initiator_origin && service.may_grant(*start.initiator_origin);
}

}  // namespace vanto::shell
