// The web view's own timer: work that waits, then runs on the window's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "shell/win32/window_timer.h"
#include "shell/win32/platform.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

class WindowTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindowOptions options;
        options.label = "timer";
        options.title = L"timer";
        options.inner_size = {200, 100};
        options.visible = false;
        auto opened = platform_.open_main_window(std::move(options));
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        window_ = *opened;
    }
    void TearDown() override {
        if (window_ && !window_->closed()) ::DestroyWindow(window_->handle());
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }

    Win32Platform platform_;
    std::shared_ptr<MainWindow> window_;
};

// The thread pool's callback hands the work to the window's own thread, each
// time the timer is started.
TEST_F(WindowTimerTest, RunsItsWorkOnTheWindowsThreadEachTimeItIsStarted) {
    WindowTimer timer(window_);
    std::vector<DWORD> threads;
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(timer.start(std::chrono::milliseconds(0), [&] { threads.push_back(::GetCurrentThreadId()); }));
        ASSERT_TRUE(test::pump_messages_until([&] { return threads.size() == static_cast<std::size_t>(round); }));
    }
    EXPECT_EQ(threads, std::vector<DWORD>(2, ::GetCurrentThreadId()));
}

}  // namespace
}  // namespace vanto::shell::win32
