#pragma once

// The files the shell carries and serves under its own asset origin: one
// Brotli-compressed fallback page, compiled into the executable.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "web/result.h"

namespace vanto::config {

// The scheme under which the window shell serves these files; navigations to
// it stay in the window.
inline constexpr std::string_view kAssetScheme = "vanto-asset";

// No carried file decompresses to more than this; a larger output means the
// stored bytes are not what the build put there.
inline constexpr std::size_t kMaxAssetSize = 1 << 20;

struct AssetEntry {
    std::string key;                           // "/index.html"
    std::span<const unsigned char> compressed;  // Brotli (RFC 7932)
};

struct AssetTable {
    std::vector<AssetEntry> entries;
};

// The compiled-in set: the fallback page under "/index.html".
AssetTable build_asset_table();

// A request path as a key: its non-empty components joined by '/', with one
// '/' in front ("//a//b/" and "a/b" both give "/a/b"; "" gives "/").
std::string normalise_asset_key(std::string_view path);

// The decompressed file for request path `path`: the first hit of `path`,
// `path` + ".html", `path` + "/index.html" and "index.html", each normalised.
Result<std::string> lookup_asset(const AssetTable& table, std::string_view path);

}  // namespace vanto::config
