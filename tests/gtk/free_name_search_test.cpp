#include "shell/gtk/free_name_search.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace vanto::shell::gtk {
namespace {

// The test's thread stands for the user-interface thread: its default main
// context is the one the answer must come back to.
std::optional<DownloadNames::Reservation> hold_search(FreeNameSearch search, std::thread::id* answered_on) {
    bool done = false;
    std::optional<DownloadNames::Reservation> answer;
    search_free_name(std::move(search), [&](std::optional<DownloadNames::Reservation> found) {
        answer = std::move(found);
        *answered_on = std::this_thread::get_id();
        done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(done) << "the search never answered";
    return answer;
}

// The name found, let go of again at once.
std::optional<std::string> run_search(FreeNameSearch search, std::thread::id* answered_on) {
    const auto held = hold_search(std::move(search), answered_on);
    if (!held) return std::nullopt;
    return held->name();
}

// A folder holding the wanted name and its first copies: every look at a name
// is made on a thread other than the loop's, and the answer comes back to the loop.
TEST(FreeNameSearch, LooksAtEveryNameOffTheLoopsThreadAndAnswersOnIt) {
    struct Case {
        int taken;  // "report.pdf" and then "report (1).pdf" ... are there
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {0, "report.pdf"},
        {3, "report (3).pdf"},
        {10000, std::nullopt},  // the name and all 9,999 copies
    };
    for (const Case& c : cases) {
        DownloadNames names;
        std::mutex lock;
        std::set<std::thread::id> looked_on;
        int looks = 0;
        FreeNameSearch search{"/tmp", "report.pdf", [&](const std::string& folder, const std::string& name) {
                                  std::lock_guard hold(lock);
                                  EXPECT_EQ(folder, "/tmp");
                                  looked_on.insert(std::this_thread::get_id());
                                  const int index = looks++;
                                  const std::string expected =
                                      index == 0 ? "report.pdf" : "report (" + std::to_string(index) + ").pdf";
                                  EXPECT_EQ(name, expected);
                                  return index < c.taken;
                              },
                              &names};
        std::thread::id answered_on;
        EXPECT_EQ(run_search(std::move(search), &answered_on), c.expected) << c.taken << " taken";
        EXPECT_EQ(answered_on, std::this_thread::get_id());
        EXPECT_EQ(looks, std::min(c.taken + 1, 10000));
        ASSERT_EQ(looked_on.size(), 1u);
        EXPECT_NE(*looked_on.begin(), std::this_thread::get_id()) << "a name was looked at on the loop's thread";
    }
}

// The real look at the disk: the folder is made when missing, a file or a
// dangling link takes a name, and a folder that cannot be made gives no name.
TEST(FreeNameSearch, MakesTheFolderAndCountsFilesAndDanglingLinksAsTaken) {
    gchar* raw = g_dir_make_tmp("vanto-free-name-XXXXXX", nullptr);
    ASSERT_NE(raw, nullptr);
    const std::string root = raw;
    g_free(raw);
    const std::string folder = root + "/Downloads/deeper";
    std::thread::id answered_on;
    DownloadNames names;

    EXPECT_EQ(run_search({folder, "a.txt", &name_taken_in_folder, &names}, &answered_on), "a.txt");
    ASSERT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR));
    ASSERT_TRUE(g_file_set_contents((folder + "/a.txt").c_str(), "x", 1, nullptr));
    ASSERT_EQ(symlink((folder + "/nowhere").c_str(), (folder + "/a (1).txt").c_str()), 0);
    EXPECT_EQ(run_search({folder, "a.txt", &name_taken_in_folder, &names}, &answered_on), "a (2).txt");

    // A file where the folder should be.
    const std::string blocked = root + "/file";
    ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "x", 1, nullptr));
    EXPECT_EQ(run_search({blocked + "/Downloads", "a.txt", &name_taken_in_folder, &names}, &answered_on), std::nullopt);

    // Two downloads of one name at once: the second never gets the name the
    // first is about to write, though no file holds it yet.
    {
        const auto first = hold_search({folder, "b.txt", &name_taken_in_folder, &names}, &answered_on);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name(), "b.txt");
        EXPECT_EQ(run_search({folder, "b.txt", &name_taken_in_folder, &names}, &answered_on), "b (1).txt");
    }
    EXPECT_EQ(run_search({folder, "b.txt", &name_taken_in_folder, &names}, &answered_on), "b.txt");

    for (const char* name : {"/a.txt", "/a (1).txt"}) g_unlink((folder + name).c_str());
    for (const std::string& path : {folder, root + "/Downloads", blocked, root}) g_remove(path.c_str());
}

}  // namespace
}  // namespace vanto::shell::gtk
