#pragma once

// The updater's one kind of request: an HTTPS GET through WinHTTP, with the
// system's proxy settings (WinHTTP's automatic proxy: WPAD, the PAC script
// or the user's proxy, as the system has them), a time limit on each step and
// on the whole, no cookies, no credentials, no redirects, and no header but
// the User-Agent naming the product, its version, the platform and the
// processor. Whatever the server sends beyond what the caller takes is a
// failure, never a larger buffer.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vanto::shell::win32 {

struct HttpLimits {
    std::chrono::milliseconds resolve;
    std::chrono::milliseconds connect;
    std::chrono::milliseconds send;
    std::chrono::milliseconds receive;  // the response's headers, and each read of its body
    std::chrono::milliseconds whole;    // from the start to the last byte
};

// A manifest or its signature: a few kilobytes, so a short wait.
inline constexpr HttpLimits kManifestLimits{std::chrono::seconds(15), std::chrono::seconds(15),
                                            std::chrono::seconds(15), std::chrono::seconds(20),
                                            std::chrono::seconds(60)};
// An installer of a few megabytes over a slow line.
inline constexpr HttpLimits kInstallerLimits{std::chrono::seconds(15), std::chrono::seconds(15),
                                             std::chrono::seconds(15), std::chrono::seconds(30),
                                             std::chrono::minutes(30)};

// "VANTO/0.1.3 (Windows; x64)"
std::wstring updater_user_agent(std::string_view product, std::string_view version);

// Receives the body in pieces as they come; false stops the transfer, which
// then fails.
using BodySink = std::function<bool(std::span<const std::uint8_t> piece)>;

// GETs the https `url`; a status other than 200, a body longer than
// `max_bytes` (by its Content-Length or by what arrives), a cut-off body, or
// a limit passed fails with the step, the call and the system's error.
Result<void> https_get(const std::wstring& url, const std::wstring& user_agent, const HttpLimits& limits,
                       std::uint64_t max_bytes, const BodySink& sink);

}  // namespace vanto::shell::win32
