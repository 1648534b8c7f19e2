#pragma once

// Whether a fetched manifest is an update this install takes. The signature
// is checked over the exact bytes received, before any of them is parsed;
// then the manifest must offer a newer version this install may run, be
// current, point at an allowed https host and include this install in its
// rollout. Any refusal leaves the running version as it is.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "update/manifest.h"
#include "update/minisign.h"
#include "web/semver.h"

namespace vanto::update {

enum class UpdateRefusal : std::uint8_t {
    signature_missing,       // no signature file, or an empty one
    signature_not_accepted,  // not a signature, or not one by an accepted key over these bytes
    manifest_too_large,      // more than kMaxManifestBytes
    not_a_manifest,          // not JSON of the manifest's shape
    not_newer,               // the version is not above the running one
    withdrawn,               // a version this install went back from
    replayed,                // a sequence below the highest this install accepted
    expired,                 // its expiry time has passed
    below_minimum_version,   // the running version is older than the manifest allows
    url_not_allowed,         // not https, or not on an allowed host
    not_in_rollout,          // this install's rollout bucket is not below the rollout
};

// A short English phrase for logs and test output.
std::string_view refusal_text(UpdateRefusal refusal) noexcept;

struct UpdateContext {
    web::SemanticVersion running_version;
    std::span<const MinisignPublicKey> accepted_keys;
    // Hosts the installer may come from: the service's and the build's download hosts, in ASCII.
    std::span<const std::string> allowed_hosts;
    std::uint64_t highest_sequence = 0;  // 0 when none was accepted yet
    UnixSeconds now = 0;
    std::uint32_t rollout_bucket = 0;  // 0 to 99
    std::span<const std::string> withdrawn_versions;
};

using UpdateDecision = std::variant<UpdateManifest, UpdateRefusal>;

UpdateDecision decide_update(std::span<const unsigned char> manifest_bytes, std::string_view signature_text,
                             const UpdateContext& context);

// An https URL whose host is one of `allowed_hosts`, with no user name or
// password in it.
bool is_allowed_download_url(std::string_view url, std::span<const std::string> allowed_hosts);

}  // namespace vanto::update
