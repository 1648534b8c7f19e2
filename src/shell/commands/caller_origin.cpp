/*
 * Maps a request's Origin text to the caller context used for permission checks, setting a URL
 * only for the asset origin or a well-formed http(s) origin.
 */
#include "shell/commands/caller_origin.h"

namespace vanto::shell {
namespace {

// The ASCII serialisation of a tuple origin (WHATWG HTML): scheme "://" host,
// optionally ":" port, and nothing after it.
bool is_serialised_web_origin(std::string_view origin) {
    std::string_view rest;
    if (origin.starts_with("https://")) {
        rest = origin.substr(8);
    } else if (origin.starts_with("http://")) {
        rest = origin.substr(7);
    } else {
        return false;
    }
    if (rest.empty()) return false;
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is compared unsigned, so bytes from 0x80 up are refused too. Refusing '/'
        // rejects an origin with a trailing slash or path, so the slash added in caller_for_origin
        // is the only one after the host.
        if (byte <= 0x20 || byte >= 0x7f || c == '/' || c == '?' || c == '#' || c == '\\' || c == '@') return false;
    }
    return true;
}

}  // namespace

CallerContext caller_for_origin(std::string_view origin, const std::string& label) {
    CallerContext caller;
    caller.window_label = label;
    caller.webview_label = label;
    if (origin == kAssetOrigin) {
        caller.local = true;
        caller.url = std::string(kAssetOrigin) + "/";
    } else if (is_serialised_web_origin(origin)) {
        caller.url = std::string(origin) + "/";
    }
    return caller;
}

}  // namespace vanto::shell
