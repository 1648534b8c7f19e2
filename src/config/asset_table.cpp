/*
 * Holds the compiled-in page under a normalised key and finds it by trying several spellings of a
 * request path. Lookup compares keys exactly, so stored keys must have the form
 * normalise_asset_key gives.
 */
#include "config/asset_table.h"

#include <array>

#include "web/brotli.h"
#include "embedded/fallback_index_html_br.h"

namespace vanto::config {

AssetTable build_asset_table() {
    AssetTable table;
    table.entries.push_back(AssetEntry{
        "/index.html",
        embedded::fallback_index_html_br_bytes()});
    return table;
}

std::string normalise_asset_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // At start == size the component is empty and skipped, which is how "a/" ends; "" takes one
    // such round too.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        // "." names the folder itself; keeping it would only make keys that never match.
        if (!component.empty() && component != ".") {
            key.push_back('/');
            key.append(component);
        }
        start = end + 1;
    }
    if (key.empty()) key.push_back('/');
    return key;
}

Result<std::string> lookup_asset(const AssetTable& table, std::string_view path) {
    const std::string request(path);
    // "about" tries /about, /about.html, /about/index.html and /index.html, so with the built-in
    // table an unknown path gets the fallback page.
    const std::array<std::string, 4> candidates{request, request + ".html", request + "/index.html", "index.html"};
    for (const std::string& candidate : candidates) {
        const std::string key = normalise_asset_key(candidate);
        for (const AssetEntry& entry : table.entries) {
            // A failed decompression is returned at once; later candidates are not tried.
            if (entry.key == key) return web::brotli_decompress(entry.compressed, kMaxAssetSize);
        }
    }
    return make_error("asset " + request + " not found");
}

}  // namespace vanto::config
