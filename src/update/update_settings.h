#pragma once

// The build's update settings in the form the decisions take them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/minisign.h"

namespace vanto::update {

// Each of `base64_lines` that is a minisign public key; a build setting that
// is not one fails the build already, so none is passed over in practice.
std::vector<MinisignPublicKey> parse_public_keys(std::span<const std::string_view> base64_lines);

// The service's host, then each of `download_hosts` (duplicates dropped).
std::vector<std::string> allowed_hosts(std::string_view service_host, std::span<const std::string_view> download_hosts);

// The keys and hosts this build was made with.
std::vector<MinisignPublicKey> build_public_keys();
std::vector<std::string> build_allowed_hosts(std::string_view service_host);

}  // namespace vanto::update
