#pragma once

// The installers in the updater's folder (updates\), by name:
// "<product>-<version>-setup-x64.exe", and a download under way with
// ".partial" after that. Every installer copies itself there under the same
// name, which is how the version before an update is still at hand to go
// back to. Old ones are removed: only the running version's, the one a
// rollback would reinstall and the one ready to start are kept.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::update {

std::string installer_file_name(std::string_view product, std::string_view version);

// Of `names` (the folder's files), those to remove: installers and partial
// downloads of `product` whose version is not among `kept`. A name that is
// not one of an installer of `product` is not the updater's, and stays.
std::vector<std::string> installers_to_remove(std::span<const std::string> names, std::string_view product,
                                              std::span<const std::string> kept);

}  // namespace vanto::update
