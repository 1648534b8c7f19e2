/*
 * Decides whether a fetched manifest becomes an update for this install, and gives either the
 * parsed manifest or the first reason against it. The checks run from the raw bytes inwards: size
 * and signature, then parsing, then version, age, host and rollout. The order decides which
 * refusal is reported when several apply. Nothing is stored here; the clock, the highest sequence
 * and the withdrawn versions all come from the caller's context.
 */
#include "update/update_decision.h"

#include <algorithm>

#include "web/url.h"

namespace vanto::update {

std::string_view refusal_text(UpdateRefusal refusal) noexcept {
    switch (refusal) {
        case UpdateRefusal::signature_missing: return "the manifest has no signature";
        case UpdateRefusal::signature_not_accepted: return "the manifest is not signed by an accepted key";
        case UpdateRefusal::manifest_too_large: return "the manifest is larger than 64 KiB";
        case UpdateRefusal::not_a_manifest: return "the file is not an update manifest";
        case UpdateRefusal::not_newer: return "the offered version is not newer than the running one";
        case UpdateRefusal::withdrawn: return "the offered version was rolled back on this install";
        case UpdateRefusal::replayed: return "the manifest is older than one already accepted";
        case UpdateRefusal::expired: return "the manifest has expired";
        case UpdateRefusal::below_minimum_version: return "the running version is below the manifest's minimum";
        case UpdateRefusal::url_not_allowed: return "the installer is not on an allowed https host";
        case UpdateRefusal::not_in_rollout: return "this install is not in the rollout yet";
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return "refused";
}

bool is_allowed_download_url(std::string_view url, std::span<const std::string> allowed_hosts) {
    const auto parsed = web::parse_url(url);
    if (!parsed || parsed->scheme() != "https" || !parsed->username().empty() || !parsed->password().empty()) {
        return false;
    }
    // The host must match an entry exactly, so a subdomain of an allowed host needs an entry of
    // its own.
    return std::find(allowed_hosts.begin(), allowed_hosts.end(), parsed->host()) != allowed_hosts.end();
}

UpdateDecision decide_update(std::span<const unsigned char> manifest_bytes, std::string_view signature_text,
                             const UpdateContext& context) {
    if (signature_text.empty()) return UpdateRefusal::signature_missing;
    // Checked before the signature, so that the amount of data to hash is bounded.
    if (manifest_bytes.size() > kMaxManifestBytes) return UpdateRefusal::manifest_too_large;
    const auto signature = parse_minisign_signature(signature_text);
    if (!signature || !minisign_verifies(manifest_bytes, *signature, context.accepted_keys)) {
        return UpdateRefusal::signature_not_accepted;
    }

    auto manifest = parse_update_manifest(
        std::string_view(reinterpret_cast<const char*>(manifest_bytes.data()), manifest_bytes.size()));
    if (!manifest) return UpdateRefusal::not_a_manifest;
    // An equal version is refused too, so an install does not take the version it already runs.
    if (web::precedence(manifest->version, context.running_version) <= 0) return UpdateRefusal::not_newer;
    const auto withdrawn = std::find_if(
        context.withdrawn_versions.begin(), context.withdrawn_versions.end(), [&](const std::string& text) {
            const auto version = web::parse_semantic_version(text);
            // Compares by precedence instead of text; an entry that does not parse matches
            // nothing.
            return version && web::precedence(*version, manifest->version) == 0;
        });
    if (withdrawn != context.withdrawn_versions.end()) return UpdateRefusal::withdrawn;
    // An equal sequence passes, so a manifest accepted at one check can be accepted again at the
    // next.
    if (manifest->sequence < context.highest_sequence) return UpdateRefusal::replayed;
    if (context.now >= manifest->expires) return UpdateRefusal::expired;
    if (web::precedence(context.running_version, manifest->minimum_version) < 0) {
        return UpdateRefusal::below_minimum_version;
    }
    if (!is_allowed_download_url(manifest->url, context.allowed_hosts)) return UpdateRefusal::url_not_allowed;
    // Buckets count from 0: a rollout of 25 takes buckets 0 to 24, 100 takes all up to 99, and 0
    // takes none.
    if (context.rollout_bucket >= manifest->rollout) return UpdateRefusal::not_in_rollout;
    return std::move(*manifest);
}

}  // namespace vanto::update
