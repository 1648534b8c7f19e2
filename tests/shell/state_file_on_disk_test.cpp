// The state file on disk, through the window shell's own reads and writes
// (shell/gtk/state_file_io.cpp or shell/win32/state_file_io.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/rules/state_file.h"

namespace vanto::shell {
namespace {

class StateFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vanto-state-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(StateFileOnDisk, WritesWholeReplacesAndLeavesNoTemporaryFile) {
    const auto file = folder_ / "app" / std::string(kStateFileName);
    EXPECT_TRUE(read_state_file(file).empty());
    ASSERT_TRUE(write_state_file(file, {{"a", "1"}, {"b", "2"}}).ok());
    EXPECT_EQ(read_state_file(file), (StateEntries{{"a", "1"}, {"b", "2"}}));
    ASSERT_TRUE(write_state_file(file, {{"a", "3"}}).ok());
    EXPECT_EQ(read_state_file(file), (StateEntries{{"a", "3"}}));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(file.parent_path())) ++files;
    EXPECT_EQ(files, 1U);
}

TEST_F(StateFileOnDisk, AHostileOrOversizedFileReadsAsEmpty) {
    const auto file = folder_ / std::string(kStateFileName);
    std::filesystem::create_directories(folder_);
    {
        std::ofstream out(file, std::ios::binary);
        out << "vanto-state 1\n" << std::string(kMaxStateFileBytes, 'x') << "=1\nend\n";
    }
    EXPECT_TRUE(read_state_file(file).empty());
    // A folder where the file should be: nothing read, and the write fails rather than lose it.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "inside");
    EXPECT_TRUE(read_state_file(file).empty());
    EXPECT_FALSE(write_state_file(file, {{"a", "1"}}).ok());
}


// Links planted in the data folder where the temporary went and where the file is: their target stays as it was,
// and the state is still saved, as a file of its own. A hard link needs no privilege on either system; a symbolic
// link is planted where the system lets anyone make one.
TEST_F(StateFileOnDisk, APlantedLinkIsNeverWrittenThrough) {
    const auto file = folder_ / std::string(kStateFileName);
    const auto victim = folder_ / "victim";
    std::filesystem::create_directories(folder_);
    const std::string victim_text = "vanto-state 1\nsecret=kept\nend\n";
    std::ofstream(victim, std::ios::binary) << victim_text;
    const auto victim_holds = [&] {
        std::ifstream in(victim, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::filesystem::path old_temporary = file.string() + ".new";
    std::filesystem::create_hard_link(victim, old_temporary);
    ASSERT_TRUE(write_state_file(file, {{"a", "1"}}).ok());
    EXPECT_EQ(victim_holds(), victim_text);
    EXPECT_EQ(read_state_file(file), (StateEntries{{"a", "1"}}));
    std::filesystem::remove(old_temporary);

#ifndef _WIN32
    std::filesystem::create_symlink(victim, old_temporary);
    ASSERT_TRUE(write_state_file(file, {{"a", "2"}}).ok());
    EXPECT_EQ(victim_holds(), victim_text);
    EXPECT_EQ(read_state_file(file), (StateEntries{{"a", "2"}}));

    // The state file itself a link: never read through, and a write replaces the link, not its target.
    std::filesystem::remove(file);
    std::filesystem::create_symlink(victim, file);
    EXPECT_TRUE(read_state_file(file).empty());
    ASSERT_TRUE(write_state_file(file, {{"b", "3"}}).ok());
    EXPECT_EQ(victim_holds(), victim_text);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_state_file(file), (StateEntries{{"b", "3"}}));
#endif
}

}  // namespace
}  // namespace vanto::shell
