#include "shell/gtk/ui_queue.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <thread>
#include <vector>

namespace vanto::shell::gtk {
namespace {

// A page's requests wait for the user-interface thread; while it is busy they
// stop being taken at the bound (the 4096 docs/behaviour.md states), and once it has caught up they are taken again.
TEST(UiQueue, PageRequestsAreRefusedPastTheBoundAndRunInOrderOtherwise) {
    UiQueue queue;  // this thread is the user-interface thread; its loop is not turning
    std::vector<std::size_t> ran;
    std::size_t taken = 0;
    std::thread page([&] {
        for (std::size_t i = 0; i < 4096 + 100; ++i) {
            if (queue.try_post([&ran, i] { ran.push_back(i); })) ++taken;
        }
    });
    page.join();
    EXPECT_EQ(taken, 4096u);
    // The shell's own work is never refused.
    bool own = false;
    queue.post([&own] { own = true; });

    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    ASSERT_EQ(ran.size(), 4096u);
    for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], i);
    EXPECT_TRUE(own);
    EXPECT_TRUE(queue.try_post([] {}));
}

}  // namespace
}  // namespace vanto::shell::gtk
