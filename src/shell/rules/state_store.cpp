/*
 * Serialises reads and whole read-edit-write changes of one file behind a mutex.
 */
#include "shell/rules/state_store.h"

#include <utility>

namespace vanto::shell {

StateStore::StateStore(NativePath file, StateFileAccess access) : file_(std::move(file)), access_(access) {}

StateEntries StateStore::read() const {
    std::lock_guard hold(lock_);
    return access_.read(file_);
}

Result<StateEntries> StateStore::change(const std::function<void(StateEntries&)>& edit) {
    std::lock_guard hold(lock_);
    StateEntries entries = access_.read(file_);
    // The lock is held and not recursive, so `edit` must not call back into this store.
    edit(entries);
    if (auto written = access_.write(file_, entries); !written) return written.error();
    return entries;
}

}  // namespace vanto::shell
