#pragma once

// The name a download is saved under and what the user is told. As a
// browser does: a file of the user's is never replaced, and a page's
// suggested name cannot reach outside the downloads folder or hide the file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vanto::shell {

inline constexpr std::string_view kDefaultDownloadName = "download";
// Most file systems take names of up to 255 bytes.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;

// The origin a download's initiator is known by: a blob: URL carries the
// origin of the document that made it; otherwise the Referer the engine sent,
// which a document can leave out but not forge.
std::optional<std::string> download_initiator(std::string_view download_url, std::string_view referer);

// A file name from a page's suggestion: the last path component only; no
// control characters; no leading dots or spaces, no trailing dots or spaces;
// at most kMaxDownloadNameBytes bytes, cut on a character boundary with the
// extension kept; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `name` if `exists` says it is free, else "stem (1).ext", "stem (2).ext", ...
// the first that is; nothing when none of the first 9999 is.
std::optional<std::string> unique_download_name(const std::string& name,
                                                const std::function<bool(const std::string&)>& exists);

// The notice the user sees once the file is saved.
std::string download_notice_title();
std::string download_notice_body(std::string_view file_name, std::string_view folder);

// The notice the user sees when the file could not be saved (no place for it,
// a write that failed, a connection that broke off): the user must never
// believe it is there.
std::string download_failed_title();
std::string download_failed_body(std::string_view file_name, std::string_view folder);

}  // namespace vanto::shell
