#pragma once

// A whole shell on the in-memory platform for the targets that drive it. The
// platform records every request and a target reads those records back after
// each run, so the shell is started afresh every few dozen runs (and whenever
// its main window was closed) to keep memory and the reading flat.

#include <memory>

#include "shell/test_shell.h"

namespace vanto::fuzz {

inline testing::TestShell& shell_under_test() {
    constexpr int kRunsPerShell = 64;
    static std::unique_ptr<testing::TestShell> shell;
    static int runs = 0;
    if (!shell || ++runs > kRunsPerShell || shell->main_window()->closed()) {
        shell.reset();  // one shell at a time: the old one goes before the next starts
        shell = std::make_unique<testing::TestShell>();
        shell->start();
        runs = 0;
    }
    return *shell;
}

}  // namespace vanto::fuzz
