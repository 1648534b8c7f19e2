#pragma once

// The one way into the shell's state file while the shell runs. Several parts
// keep entries in it (the window's size, the kept permission answers, the
// updater's records), and not all on one thread: the updater writes from its
// own. Each change is a read, an edit and a write of the whole file, and two
// such changes that overlap lose one of them; through one store they take
// turns, and a read never sees a write half-way.

#include <functional>
#include <mutex>

#include "shell/rules/state_file.h"
#include "web/result.h"

namespace vanto::shell {

// How the store reaches the file: each window shell's own file calls
// (read_state_file and write_state_file in its state_file_io.cpp), handed in
// so that the portable store does not depend on the shell it runs under.
struct StateFileAccess {
    StateEntries (*read)(const NativePath& file) = nullptr;
    Result<void> (*write)(const NativePath& file, const StateEntries& entries) = nullptr;
};

class StateStore {
public:
    StateStore(NativePath file, StateFileAccess access);
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    StateEntries read() const;
    // Reads the file, lets `edit` change its entries and writes them back,
    // with no other change through this store in between. The entries as
    // written, or why they were not.
    Result<StateEntries> change(const std::function<void(StateEntries&)>& edit);

private:
    const NativePath file_;
    const StateFileAccess access_;
    mutable std::mutex lock_;
};

}  // namespace vanto::shell
