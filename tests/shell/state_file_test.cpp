#include "shell/rules/state_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vanto::shell {
namespace {

TEST(StateFile, TextRoundTripsAndKeepsEveryPartsNames) {
    const StateEntries entries{{"window.width", "1000"},
                               {"zoom", "125"},
                               {"permission.https://vanto.app.notifications", "granted"},
                               {"note", "a value with = and spaces"}};
    const std::string text = state_text(entries);
    EXPECT_EQ(text.rfind("vanto-state 1\n", 0), 0U);
    EXPECT_EQ(parse_state_text(text), entries);
}

TEST(StateFile, AnythingButAWholeFileReadsAsEmpty) {
    const std::string whole = "vanto-state 1\nwindow.width=1000\nwindow.height=700\nend\n";
    ASSERT_EQ(parse_state_text(whole).size(), 2U);
    const std::string cases[] = {
        "",
        "vanto-state 1\nwindow.width=1000\nwindow.height=700\n",   // cut before the last line
        "vanto-state 1\nwindow.width=1000\nwindow.height=700\nend",  // cut inside it
        "vanto-state 1\nwindow.width=1000\nwindow.heig",
        "vanto-state 2\nwindow.width=1000\nend\n",
        "\nvanto-state 1\nend\n",
        "vanto-state 1\nno equals sign\nend\n",
        "vanto-state 1\n=1000\nend\n",
        "vanto-state 1\nwin dow=1000\nend\n",
        "vanto-state 1\nwindow.width=1000\nend\ntrailing\n",
        std::string("vanto-state 1\nwindow.width=10\0" "00\nend\n", 33),
        "vanto-state 1\nwindow.width=1000\r\nend\n",
        "vanto-state 1\n" + std::string(kMaxStateFileBytes, 'a') + "=1\nend\n",
    };
    for (const std::string& text : cases) EXPECT_TRUE(parse_state_text(text).empty()) << text.substr(0, 80);
}

TEST(StateFile, EntriesThatCannotBeReadBackAreNotWritten) {
    const StateEntries entries{{"good", "1"}, {"bad name", "1"}, {"bad=name", "1"}, {"line", "a\nb"}, {"", "x"}};
    EXPECT_EQ(parse_state_text(state_text(entries)), (StateEntries{{"good", "1"}}));
}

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

}  // namespace
}  // namespace vanto::shell
