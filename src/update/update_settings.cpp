/*
 * Turns the key and host settings of the build into the lists that UpdateContext refers to; since
 * the context holds only spans, the caller must keep the returned vectors alive while it is used.
 */
#include "update/update_settings.h"

#include <algorithm>

#include "update/update_build_settings.h"

namespace vanto::update {

std::vector<MinisignPublicKey> parse_public_keys(std::span<const std::string_view> base64_lines) {
    std::vector<MinisignPublicKey> keys;
    for (const auto line : base64_lines) {
        if (auto key = parse_minisign_public_key(line)) keys.push_back(*key);
    }
    return keys;
}

std::vector<std::string> allowed_hosts(std::string_view service_host, std::span<const std::string_view> download_hosts) {
    // The service's host goes in first, so a download host that repeats it is dropped as well.
    std::vector<std::string> hosts{std::string(service_host)};
    for (const auto host : download_hosts) {
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.emplace_back(host);
    }
    return hosts;
}

std::vector<MinisignPublicKey> build_public_keys() { return parse_public_keys(kUpdatePublicKeys); }

std::vector<std::string> build_allowed_hosts(std::string_view service_host) {
    return allowed_hosts(service_host, kUpdateDownloadHosts);
}

}  // namespace vanto::update
