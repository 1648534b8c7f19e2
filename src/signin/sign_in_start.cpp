/*
 * Begins a sign-in that finishes in the browser. start_sign_in chooses the page to return to,
 * derives a verifier and its challenge from fresh random bytes, leaves verifier and page in Login
 * for the completion link to pick up, and opens a URL that carries only the challenge.
 */
#include "signin/sign_in_start.h"

#include <array>

#include "config/app_settings.h"
#include "shell/contract/shell.h"
#include "signin/login.h"
#include "signin/service_path.h"
#include "web/base64url.h"
#include "web/form_urlencoded.h"
#include "web/sha256.h"

namespace vanto::signin {

ProofKey make_proof_key(std::span<const std::uint8_t, kProofKeyRandomBytes> random) {
    ProofKey key;
    // 32 bytes are 256 bits; at 6 bits a character that makes 43 characters without padding.
    key.verifier = web::base64url_encode(std::span<const unsigned char>(random.data(), random.size()));
    // The hash covers the verifier's text, not the raw bytes, because the text is what the
    // exchange later sends.
    const web::Sha256Digest digest = web::sha256(std::string_view(key.verifier));
    key.challenge = web::base64url_encode(std::span<const unsigned char>(digest.data(), digest.size()));
    return key;
}

std::string choose_next_path(std::optional<std::string_view> query) {
    const auto pairs = web::parse_form_urlencoded(query.value_or(std::string_view()));
    const auto next = web::first_form_value(pairs, "next");
    // "next=/app/x" is kept; a missing value or "//host" gives "/app".
    if (!next || !is_service_path(*next)) return std::string(kDefaultServicePath);
    return std::string(*next);
}

std::string sign_in_start_url(std::string_view service_origin, std::string_view challenge) {
    std::string url(service_origin);
    url += "/auth/desktop/start?challenge=";
    url += challenge;
    return url;
}

void start_sign_in(const shell::AppHandle& app, const web::Url& url) {
    std::string next = choose_next_path(url.query());

    std::array<std::uint8_t, kProofKeyRandomBytes> random{};
    app.fill_random(random);
    ProofKey key = make_proof_key(random);

    // Stored before the browser is asked, so the completion link of this
    // handoff can never arrive ahead of its verifier.
    app.state<Login>().replace_pending(PendingSignIn{std::move(key.verifier), std::move(next)});

    (void)app.open_url(sign_in_start_url(app.settings().service_origin, key.challenge));
}

}  // namespace vanto::signin
