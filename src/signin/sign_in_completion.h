#pragma once

// Bringing a sign-in back from the browser: a link "vanto://auth?code=..."
// makes the page in the main window exchange the code and the pending
// verifier for a session, then open the page the user asked for.

#include <string>
#include <string_view>
#include <vector>

#include "web/url.h"

namespace vanto::shell {
class AppHandle;
}

namespace vanto::signin {

inline constexpr std::size_t kMinCodeLength = 20;
inline constexpr std::size_t kMaxCodeLength = 128;

// 20 to 128 bytes, each an ASCII letter or digit, '-' or '_': a code that
// cannot leave the string literal it is written into.
bool is_acceptable_code(std::string_view code) noexcept;

inline constexpr std::string_view kSignInFailedPath = "/login?error=desktop";

// Sends the window to the service's page for a failed sign-in.
std::string sign_in_failed_script(std::string_view service_origin);

// The script the page runs to exchange the code: in a document of
// `service_origin` it posts the code and the verifier, anywhere else it sends
// nothing and does what sign_in_failed_script does. `code` and `verifier`
// must be of the base64url alphabet; `next` is written as a JSON string literal.
std::string exchange_script(std::string_view service_origin, std::string_view code, std::string_view verifier,
                            std::string_view next);

// The opened-link listener. For each completion link of the delivery, in
// order: bring the main window forward, take the pending sign-in, check the
// code and have the page run the exchange script, when the window shows a
// document of the service. Other links are ignored.
void complete_sign_in(const shell::AppHandle& app, const std::vector<web::Url>& urls);

}  // namespace vanto::signin
