#pragma once

// Which sites a window no longer lets its frames load, because loading a
// document of one ended the engine's web content process.
//
// WebKitGTK ends the process when a frame's load is redirected to a file: URL:
// the web process refuses the redirect itself and reports the refused load,
// and the engine's user-interface side takes a file: URL in that report for a
// sign of a compromised process and kills it. Every hook an embedder has (the
// rule list, the navigation decision, a web process extension's request
// signal) comes after that refusal, so the redirect cannot be stopped in time.
// What the window does see is the frame's load cancelled and, a moment later,
// the process ended. It then refuses that frame's whole site (its registrable
// domain) to every frame from the reload on, nested ones included: a refusal
// of the one URL would let a frame that asks for a fresh URL at each load end
// the process at every reload.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::shell {

// How soon after a cancelled load the end of the process is taken to follow
// from it. The two reports travel one after the other on the same channel;
// a wide margin keeps a loaded machine from splitting them.
inline constexpr std::chrono::milliseconds kLoadEndSpan{1000};
// Sites a window refuses at most; beyond that the oldest is let in again.
// Each one costs the page an end of the web process first, which the reload's
// back-off already limits.
inline constexpr std::size_t kMostRefusedSites = 32;

// The registrable domain of a domain name by the public suffix list
// ("news.example.co.uk" -> "example.co.uk"), or "" where it has none (a public
// suffix itself). The window shell's platform holds the list.
using RegistrableDomainOf = std::string (*)(std::string_view host);

// The site `url` belongs to: its host's registrable domain, the host itself
// where it has none (an address, a single label) or no lookup is given; nothing
// for a URL without a host.
std::optional<std::string> site_of(std::string_view url, RegistrableDomainOf registrable_domain);

class FrameRefusals {
public:
    // `service_url` is any URL of the service: its site is never refused.
    FrameRefusals(std::string_view service_url, RegistrableDomainOf registrable_domain);

    // A load other than the window's top-level page (a frame's document, or
    // a page's sub-resource) of `url` was cancelled at `now` (a steady clock,
    // the same for every call), while the window showed `page_url`. A load of
    // the page's own site is the page's own and is never refused; it takes
    // the place of no other as the last one cancelled either.
    void note_cancelled_load(std::string_view url, std::string_view page_url, std::chrono::milliseconds now);

    // The web content process ended at `now`, not by the shell's doing: the
    // site refused from now on, if the last load cancelled just before is
    // taken for the cause.
    std::optional<std::string> web_process_ended(std::chrono::milliseconds now);

    // Whether a navigation to `url` is refused.
    bool refuses(std::string_view url) const;

private:
    const RegistrableDomainOf registrable_domain_;
    const std::optional<std::string> service_site_;
    std::string last_cancelled_;  // its site
    std::optional<std::chrono::milliseconds> cancelled_at_;
    std::vector<std::string> refused_;  // sites, oldest first
};

}  // namespace vanto::shell
