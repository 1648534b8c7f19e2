#pragma once

// Carries work from any thread to the user-interface thread, in the order it
// was posted. GTK and WebKit objects are touched only there.

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "shell/contract/window.h"

namespace vanto::shell::gtk {

class UiQueue {
public:
    // The constructing thread is the user-interface thread.
    UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    bool on_ui_thread() const noexcept { return std::this_thread::get_id() == ui_thread_; }

    // Runs `task` on the user-interface thread after everything posted before it,
    // also when posted from that thread itself.
    void post(std::function<void()> task);

    // As post(), for work a page can ask for as often as it likes (window
    // requests, scripts to evaluate): refused while kMaxWaitingRequests tasks wait,
    // so that a page outrunning the user-interface thread cannot grow the
    // queue without end.
    bool try_post(std::function<void()> task);

    // Runs `task` on the user-interface thread and waits for its result; on that
    // thread it runs at once, since waiting there could never end.
    template <typename T>
    T call(std::function<T()> task) {
        if (on_ui_thread()) return task();
        auto done = std::make_shared<std::promise<T>>();
        std::future<T> result = done->get_future();
        post([done, task = std::move(task)] { done->set_value(task()); });
        return result.get();
    }

private:
    static int drain(void* self);

    std::thread::id ui_thread_;
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
};

}  // namespace vanto::shell::gtk
