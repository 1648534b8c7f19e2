/*
 * Checks which files of a downloads listing are picked for removal, given the versions to keep.
 */
#include "update/installer_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::update {
namespace {

// Running 0.1.4, updated from 0.1.3 (what a rollback reinstalls), 0.1.5 ready to start.
TEST(InstallerFiles, OnlyTheRunningThePreviousAndTheReadyVersionsStay) {
    const std::vector<std::string> kept{"0.1.4", "0.1.3", "0.1.5"};
    const std::vector<std::string> names{
        "VANTO-0.1.4-setup-x64.exe",          "VANTO-0.1.3-setup-x64.exe",
        "VANTO-0.1.5-setup-x64.exe",          "VANTO-0.1.2-setup-x64.exe",
        "VANTO-0.1.1-setup-x64.exe.partial",  "VANTO-0.1.5-setup-x64.exe.partial",
        "VANTO-0.1.3-rc.1-setup-x64.exe",     "VANTO-0.1.30-setup-x64.exe",
        "VANTO-x-setup-x64.exe",              "OTHER-0.1.2-setup-x64.exe",
        "VANTO0.1.2-setup-x64.exe",           "VANTO-0.1.2-setup-x64.exe.old",
        "notes.txt",
    };
    // Versions are compared whole: "0.1.30" and "0.1.3-rc.1" go although "0.1.3" stays. A partial
    // file follows its version, so that of 0.1.5 stays and that of 0.1.1 goes. Names of another
    // shape or product are left alone, and the result keeps the order of the listing.
    EXPECT_EQ(installers_to_remove(names, "VANTO", kept),
              (std::vector<std::string>{"VANTO-0.1.2-setup-x64.exe", "VANTO-0.1.1-setup-x64.exe.partial",
                                        "VANTO-0.1.3-rc.1-setup-x64.exe", "VANTO-0.1.30-setup-x64.exe"}));
}

}  // namespace
}  // namespace vanto::update
