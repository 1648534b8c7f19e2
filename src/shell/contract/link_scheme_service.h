#pragma once

// The portable half of the link-scheme service: which launch arguments are a
// link of the shell's schemes, the current link, and delivery to listeners.
// The OS registration itself is the platform's.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/contract/services.h"
#include "web/result.h"
#include "web/url.h"

namespace vanto::shell {

class Platform;

// The launch-link test: exactly one argument after the program path, parsing
// as an absolute URL whose (lower-cased) scheme is one of `schemes`.
std::optional<web::Url> find_launch_link(std::span<const std::string> args, std::span<const std::string> schemes);

class LinkSchemeService {
public:
    // `schemes` empty and `configured` false: the service has no link configuration.
    LinkSchemeService(Platform& platform, std::vector<std::string> schemes, std::string identifier,
                      bool configured = true);

    const std::vector<std::string>& schemes() const { return schemes_; }

    // Registers every configured scheme with the OS, in order; the first
    // failure stops the loop and is returned.
    Result<void> register_schemes();

    // The listener stays registered for the life of the process.
    std::uint64_t add_opened_link_listener(OpenedLinkListener listener);

    // Applies the launch-link test to `args`; a link becomes the current link
    // and is delivered, on this thread, to every listener registered now.
    void check_launch(std::span<const std::string> args);

    std::vector<web::Url> current_link() const;

private:
    Platform& platform_;
    std::vector<std::string> schemes_;
    std::string identifier_;
    bool configured_;

    mutable std::mutex current_lock_;
    std::vector<web::Url> current_;

    mutable std::mutex listeners_lock_;
    std::vector<std::pair<std::uint64_t, OpenedLinkListener>> listeners_;
    std::uint64_t next_listener_id_ = 1;
};

}  // namespace vanto::shell
