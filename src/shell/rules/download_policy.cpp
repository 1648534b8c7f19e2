/*
 * Works out who a download is attributed to, what name it gets on disk and what the notices say. A
 * suggested name first goes through safe_download_name, which reduces it to a bounded plain file
 * name; unique_download_name then looks for a free variant of such a name. The only link to the
 * file system is the caller's `exists`, so the rest is plain text work with no state kept between
 * calls.
 */
#include "shell/rules/download_policy.h"

#include "web/url.h"

namespace vanto::shell {

namespace {

// ASCII control bytes only. Bytes from 0x80 up pass, so multi-byte UTF-8 characters come through
// whole.
bool is_control(unsigned char c) noexcept { return c < 0x20 || c == 0x7F; }

// The length of the longest prefix of `text` no longer than `limit` bytes
// that does not end inside a UTF-8 sequence.
std::size_t utf8_prefix(std::string_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text.size();
    // text[end] is the first byte to be dropped, and it exists because the text is longer than the
    // limit. While it is a continuation byte the cut would split a character, so the end moves
    // back to that character's lead byte. With a limit of 255 and a three-byte character at 254 to
    // 256, the result is 254.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

void trim(std::string& name) {
    const auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        name.clear();
        return;
    }
    name.erase(0, first);
    // The first character is now neither a dot nor a space, so the search finds something and the
    // +1 cannot wrap round.
    name.erase(name.find_last_not_of(". ") + 1);
}

}  // namespace

std::optional<std::string> download_initiator(std::string_view download_url, std::string_view referer) {
    if (const auto url = web::parse_url(download_url); url && url->scheme() == "blob") {
        std::string origin = url->origin();
        // A blob: URL with an opaque origin names nobody, so the Referer is tried next.
        if (origin != "null") return origin;
    }
    if (referer.empty()) return std::nullopt;
    const auto from = web::parse_url(referer);
    if (!from) return std::nullopt;
    std::string origin = from->origin();
    if (origin == "null") return std::nullopt;
    return origin;
}

std::string safe_download_name(std::string_view suggested) {
    // Both separators count on every system: "a/b\c.txt" gives "c.txt". A suggestion that ends in
    // a separator leaves nothing and gets the default name.
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    name.reserve(suggested.size());
    for (const char c : suggested) {
        if (!is_control(static_cast<unsigned char>(c))) name += c;
    }
    trim(name);
    if (name.size() > kMaxDownloadNameBytes) {
        const auto dot = name.find_last_of('.');
        // An extension of a sensible length survives the cut.
        const std::string extension =
            dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : std::string();
        // The extension, 16 bytes at most with its dot, is taken off before the cut and put back
        // after. A 300-byte name ending in ".pdf" has a stem of 296 bytes, cut to 251, which makes
        // 255 again.
        const std::string_view stem(name.data(), name.size() - extension.size());
        name = std::string(stem.substr(0, utf8_prefix(stem, kMaxDownloadNameBytes - extension.size()))) + extension;
        // Without an extension the cut may fall just after a dot or a space, which must not end
        // the name.
        trim(name);
    }
    if (name.empty()) return std::string(kDefaultDownloadName);
    return name;
}

std::optional<std::string> unique_download_name(const std::string& name,
                                                const std::function<bool(const std::string&)>& exists) {
    if (!exists(name)) return name;
    const auto dot = name.find_last_of('.');
    // A dot in first place starts no extension: the whole name is then the stem.
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string extension = has_extension ? name.substr(dot) : std::string();
    std::string stem = has_extension ? name.substr(0, dot) : name;
    // Room for " (9999)" within the name's bound.
    stem.resize(utf8_prefix(stem, kMaxDownloadNameBytes - extension.size() - 7));
    for (int n = 1; n <= 9999; ++n) {
        // The number goes before the last extension only: "a.tar.gz" becomes "a.tar (1).gz".
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string download_notice_title() { return "Download saved"; }

namespace {

// The outcome brings its own spaces at both ends, as nothing is put between the parts.
std::string file_and_folder(std::string_view file_name, std::string_view outcome, std::string_view folder) {
    std::string body(file_name);
    body += outcome;
    body += folder;
    return body;
}

}  // namespace

std::string download_notice_body(std::string_view file_name, std::string_view folder) {
    return file_and_folder(file_name, " was saved in ", folder);
}

std::string download_failed_title() { return "Download failed"; }

std::string download_failed_body(std::string_view file_name, std::string_view folder) {
    return file_and_folder(file_name, " could not be saved in ", folder);
}

}  // namespace vanto::shell
