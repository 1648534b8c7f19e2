#pragma once

// The search for a name a download can be saved under without replacing a
// file. It may look at thousands of names in a folder on a slow disk, so it
// runs on a worker thread and reports back on the calling thread's loop.

#include <functional>
#include <optional>
#include <string>

#include "shell/session/download_names.h"

namespace vanto::shell::gtk {

struct FreeNameSearch {
    std::string folder;  // made first, with its parents, if it is missing
    std::string wanted;  // the safe name the file should have
    // Whether `name` is taken in `folder`. Called on the worker thread only.
    std::function<bool(const std::string& folder, const std::string& name)> taken;
    // The names the running downloads hold; it outlives the search.
    DownloadNames* names = nullptr;
};

// Whether `name` is taken in `folder`: anything there counts, a dangling link too.
bool name_taken_in_folder(const std::string& folder, const std::string& name);

// Runs `search` on a worker thread, then `found` on the thread-default main
// context of the caller, with the free name held for the caller, or nothing
// when the folder cannot be made or no name is free. `found` and what it
// holds are let go of there too.
using FreeNameFound = std::function<void(std::optional<DownloadNames::Reservation>)>;
void search_free_name(FreeNameSearch search, FreeNameFound found);

}  // namespace vanto::shell::gtk
