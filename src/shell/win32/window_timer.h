#pragma once

// One piece of work that waits, then runs on a window's thread: a thread-pool
// timer hands it to the window's request queue. Starting it again replaces
// what still waits.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/win32/main_window.h"

namespace vanto::shell::win32 {

class WindowTimer {
public:
    explicit WindowTimer(std::weak_ptr<MainWindow> window);
    ~WindowTimer();
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // False when the system has no timer to give.
    bool start(std::chrono::milliseconds delay, std::function<void()> work);

private:
    struct State {
        std::weak_ptr<MainWindow> window;
        std::mutex lock;
        std::function<void()> work;
    };
    static void CALLBACK fire(PTP_CALLBACK_INSTANCE, void* state, PTP_TIMER);

    std::shared_ptr<State> state_;
    PTP_TIMER timer_ = nullptr;
};

}  // namespace vanto::shell::win32
