/*
 * Builds installer file names and recognises them again to pick out the old ones. Both functions
 * rely on the same ending and the same '-' after the product, so the name's form has to change in
 * both together. Only names are handled here; nothing is deleted.
 */
#include "update/installer_files.h"

#include <algorithm>

#include "web/semver.h"

namespace vanto::update {
namespace {

constexpr std::string_view kInstallerEnd = "-setup-x64.exe";
constexpr std::string_view kPartialEnd = ".partial";

}  // namespace

std::string installer_file_name(std::string_view product, std::string_view version) {
    std::string name(product);
    name.append(1, '-').append(version).append(kInstallerEnd);
    return name;
}

std::vector<std::string> installers_to_remove(std::span<const std::string> names, std::string_view product,
                                              std::span<const std::string> kept) {
    std::vector<std::string> remove;
    for (const std::string& name : names) {
        std::string_view rest = name;
        // Dropped only for matching; the list returned holds the full name, ".partial" included.
        if (rest.ends_with(kPartialEnd)) rest.remove_suffix(kPartialEnd.size());
        if (!rest.starts_with(product) || rest.substr(product.size()).substr(0, 1) != "-" ||
            !rest.ends_with(kInstallerEnd)) {
            continue;
        }
        rest.remove_prefix(product.size() + 1);
        rest.remove_suffix(kInstallerEnd.size());
        if (!web::parse_semantic_version(rest)) continue;
        // Versions are compared as text, so an entry of `kept` must be spelled exactly as in the
        // file name.
        if (std::find(kept.begin(), kept.end(), rest) == kept.end()) remove.push_back(name);
    }
    return remove;
}

}  // namespace vanto::update
