#pragma once

// The shell's own page for a window whose service page cannot be shown: the
// service cannot be reached, or the page kept ending its web process. The
// window shell shows it through the engine's means for error pages, in place
// of the page that failed, never as a document a frame could navigate to.
// The window has no title bar of its own, so the page brings a strip to move,
// minimise and close it through the page bridge.

#include <string>
#include <string_view>

namespace vanto::shell {

enum class OwnPageReason { unreachable, page_stopped };

inline constexpr std::string_view kUnreachableText = "The service cannot be reached.";
inline constexpr std::string_view kPageStoppedText = "The page stopped working.";
inline constexpr std::string_view kRetryLabel = "Try again";

// A complete HTML document with no outside resource. `retry_url` is the
// page the retry button loads (the page that failed); it is written escaped.
std::string own_page_html(std::string_view product_name, OwnPageReason reason, std::string_view retry_url);

}  // namespace vanto::shell
