#include "shell/rules/state_store.h"

#include <utility>

namespace vanto::shell {

StateStore::StateStore(NativePath file) : file_(std::move(file)) {}

StateEntries StateStore::read() const {
    std::lock_guard hold(lock_);
    return read_state_file(file_);
}

Result<StateEntries> StateStore::change(const std::function<void(StateEntries&)>& edit) {
    std::lock_guard hold(lock_);
    StateEntries entries = read_state_file(file_);
    edit(entries);
    if (auto written = write_state_file(file_, entries); !written) return written.error();
    return entries;
}

}  // namespace vanto::shell
