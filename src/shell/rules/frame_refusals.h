#pragma once

// Which documents a window no longer lets its frames load, because loading one
// ended the engine's web content process.
//
// WebKitGTK ends the process when a frame's load is redirected to a file: URL:
// the web process refuses the redirect itself and reports the refused load,
// and the engine's user-interface side takes a file: URL in that report for a
// sign of a compromised process and kills it. Every hook an embedder has (the
// rule list, the navigation decision, a web process extension's request
// signal) comes after that refusal, so the redirect cannot be stopped in time.
// What the window does see is the frame's load cancelled and, a moment later,
// the process ended. It then refuses that document to its frames from the
// reload on, so that the service's page comes back with the frame empty
// instead of ending the process again and again.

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
// Documents a window refuses at most; beyond that the oldest is let in again.
// Each one costs the page an end of the web process first, which the reload's
// back-off already limits.
inline constexpr std::size_t kMostRefusedDocuments = 32;

class FrameRefusals {
public:
    // A load other than the window's top-level page (a frame's document, or
    // a page's sub-resource) of `url` was cancelled at `now` (a steady clock,
    // the same for every call), while the window showed `page_url`. A load of
    // the page's own origin is the page's own and is never refused; it takes
    // the place of no other as the last one cancelled either.
    void note_cancelled_load(std::string_view url, std::string_view page_url, std::chrono::milliseconds now);

    // The web content process ended at `now`, not by the shell's doing: the
    // document refused from now on, if the last load cancelled just before
    // is taken for the cause.
    std::optional<std::string> web_process_ended(std::chrono::milliseconds now);

    // Whether a navigation to `url` is refused.
    bool refuses(std::string_view url) const noexcept;

private:
    std::string last_cancelled_;
    std::optional<std::chrono::milliseconds> cancelled_at_;
    std::vector<std::string> refused_;  // oldest first
};

}  // namespace vanto::shell
