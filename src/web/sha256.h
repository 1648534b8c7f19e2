#pragma once

// SHA-256 (FIPS 180-4). The shell hashes one short text per sign-in; a small
// portable routine keeps the same digest on every platform without an OS
// crypto provider to open, fail or be missing.

#include <array>
#include <span>
#include <string_view>

namespace vanto::web {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest sha256(std::span<const unsigned char> message) noexcept;
Sha256Digest sha256(std::string_view message) noexcept;

}  // namespace vanto::web
