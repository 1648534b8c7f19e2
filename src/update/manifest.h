#pragma once

// The update manifest: one small JSON object per channel and platform that
// names the newest release and the conditions for taking it.
//
//   {"version": "0.1.4", "sequence": 7,
//    "released": "2027-01-04T12:00:00Z", "expires": "2027-02-04T12:00:00Z",
//    "url": "https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe",
//    "size": 2310144, "sha256": "<64 lower-case hex digits>",
//    "minimum_version": "0.1.0", "rollout": 100}
//
// Every member is required, each once; members of other names are passed
// over, so that a later manifest may carry more. Times are UTC in RFC 3339's
// "YYYY-MM-DDTHH:MM:SSZ" form, without fractions or offsets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/result.h"
#include "web/semver.h"
#include "web/sha256.h"

namespace vanto::update {

// Far more than a manifest needs; a larger one is refused unread.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// Seconds since 1970-01-01T00:00:00Z, leap seconds not counted (POSIX time).
using UnixSeconds = std::int64_t;

struct UpdateManifest {
    std::string version_text;
    web::SemanticVersion version;
    std::uint64_t sequence = 0;
    UnixSeconds released = 0;
    UnixSeconds expires = 0;
    std::string url;
    std::uint64_t size = 0;
    web::Sha256Digest sha256{};
    web::SemanticVersion minimum_version;
    std::uint32_t rollout = 0;  // per cent, 0 to 100
};

// The manifest in `text`, or an error naming the first member at fault.
Result<UpdateManifest> parse_update_manifest(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" with a real date and time of day (second 60 is
// refused: POSIX time has none), years 1970 to 9999.
std::optional<UnixSeconds> parse_utc_time(std::string_view text);
std::string utc_time_text(UnixSeconds seconds);

}  // namespace vanto::update
