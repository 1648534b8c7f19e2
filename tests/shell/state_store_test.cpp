#include "shell/rules/state_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vanto::shell {
namespace {

class StateStoreOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vanto-store-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    NativePath file() const { return (folder_ / std::string(kStateFileName)).native(); }
    std::filesystem::path folder_;
};

// The window's write on its thread while the updater's is half-way on its own:
// each reads the file before the other has written it, and without turns the
// later write takes the earlier one's entry away.
TEST_F(StateStoreOnDisk, AChangeFromAnotherThreadWaitsForTheOneUnderWay) {
    StateStore store(file(), {&read_state_file, &write_state_file});
    std::thread updater;
    const auto written = store.change([&](StateEntries& entries) {
        entries["window.width"] = "1000";
        updater = std::thread([&] { (void)store.change([](StateEntries& its) { its["update.sequence"] = "7"; }); });
        // Time enough for the other change to read and write the whole file, if nothing holds it back.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    updater.join();
    ASSERT_TRUE(written.ok()) << written.error().message;
    const StateEntries kept = store.read();
    EXPECT_EQ(kept, (StateEntries{{"update.sequence", "7"}, {"window.width", "1000"}}));
}

// Two parts counting, each under its own name, as fast as they can.
TEST_F(StateStoreOnDisk, NoChangeIsLostBetweenTwoBusyWriters) {
    constexpr int kRounds = 40;
    StateStore store(file(), {&read_state_file, &write_state_file});
    const auto count = [&](std::string name) {
        for (int round = 0; round < kRounds; ++round) {
            (void)store.change([&](StateEntries& entries) {
                const auto found = entries.find(name);
                entries[name] = std::to_string(found == entries.end() ? 1 : std::stoi(found->second) + 1);
            });
        }
    };
    std::thread window(count, "window.count");
    std::thread updater(count, "update.count");
    window.join();
    updater.join();
    const StateEntries kept = store.read();
    EXPECT_EQ(kept, (StateEntries{{"update.count", std::to_string(kRounds)}, {"window.count", std::to_string(kRounds)}}));
}

}  // namespace
}  // namespace vanto::shell
