#pragma once

// Whether a download a page starts may write the user's files: a frame of
// another origin cannot save files without the user's click.

#include <optional>
#include <string>
#include <string_view>

#include "shell/session/service_identity.h"

namespace vanto::shell {

struct DownloadStart {
    // The download's URL.
    std::string url;
    // The serialised origin of the document that started the download, when
    // the engine can tell; nothing when it cannot.
    std::optional<std::string> initiator_origin;
    // Whether the download began from the user's own click or key press.
    bool user_activation = false;
};

// Whether a download is the service's own by what it is, whoever started it:
// a URL of the service's origin, or a blob: URL a document of the service
// made (a blob: URL carries its maker's origin).
bool is_service_download(std::string_view download_url, const ServiceIdentity& service);

// Allowed for the service's own file, when the user asked for it, or when a
// document of the service started it. A download of unknown origin counts as
// one of another origin.
bool may_download(const DownloadStart& start, const ServiceIdentity& service);

}  // namespace vanto::shell
