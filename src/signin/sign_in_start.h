#pragma once

// Handing a sign-in to the user's default browser with an S256 proof key
// (RFC 7636): the verifier stays in the shell, only its challenge leaves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "web/url.h"

namespace vanto::shell {
class AppHandle;
}

namespace vanto::signin {

inline constexpr std::size_t kProofKeyRandomBytes = 32;

struct ProofKey {
    std::string verifier;   // base64url of the random bytes, 43 characters
    std::string challenge;  // base64url of SHA-256 over the verifier's characters, 43 characters
};

ProofKey make_proof_key(std::span<const std::uint8_t, kProofKeyRandomBytes> random);

// The page to open after sign-in: the first "next" pair of `query` (read as
// application/x-www-form-urlencoded) when its value is a path of the service
// (is_service_path), else kDefaultServicePath.
std::string choose_next_path(std::optional<std::string_view> query);

// The service's desktop sign-in start for `challenge`.
std::string sign_in_start_url(std::string_view service_origin, std::string_view challenge);

// For a navigation to the service's Google sign-in start: stores a fresh
// pending sign-in, then opens the desktop sign-in start in the default browser.
// A failure of the browser hand-off is dropped.
void start_sign_in(const shell::AppHandle& app, const web::Url& url);

}  // namespace vanto::signin
