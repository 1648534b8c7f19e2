/*
 * Scans raw bytes for the mark's prefix, moving past matches whose following text fails a check.
 */
#include "update/version_mark.h"

#include "web/semver.h"

namespace vanto::shell {

std::optional<std::string> find_version_mark(std::string_view bytes) {
    for (std::size_t at = bytes.find(kVersionMarkPrefix); at != std::string_view::npos;
         at = bytes.find(kVersionMarkPrefix, at + 1)) {
        const std::string_view rest = bytes.substr(at + kVersionMarkPrefix.size());
        // The extra byte leaves room for the NUL after a 64-character version; with 65 characters,
        // none is found.
        const std::size_t end = rest.substr(0, kMaxMarkedVersionLength + 1).find('\0');
        if (end == std::string_view::npos || end == 0) continue;
        const std::string_view version = rest.substr(0, end);
        if (web::parse_semantic_version(version)) return std::string(version);
    }
    return std::nullopt;
}

}  // namespace vanto::shell
