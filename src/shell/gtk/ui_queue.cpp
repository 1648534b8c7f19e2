#include "shell/gtk/ui_queue.h"

#include <glib.h>

namespace vanto::shell::gtk {

UiQueue::UiQueue() : ui_thread_(std::this_thread::get_id()) {}

bool UiQueue::try_post(std::function<void()> task) {
    {
        std::lock_guard hold(lock_);
        if (tasks_.size() >= kMaxWaitingRequests) return false;
    }
    post(std::move(task));
    return true;
}

void UiQueue::post(std::function<void()> task) {
    std::lock_guard hold(lock_);
    tasks_.push_back(std::move(task));
    if (scheduled_) return;
    scheduled_ = true;
    // One idle source drains everything queued so far; the queue lives as long
    // as the process, so the raw pointer stays good.
    g_idle_add_full(G_PRIORITY_DEFAULT, &UiQueue::drain, this, nullptr);
}

int UiQueue::drain(void* self) {
    auto& queue = *static_cast<UiQueue*>(self);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard hold(queue.lock_);
        batch.swap(queue.tasks_);
        queue.scheduled_ = false;
    }
    // Tasks posted while this batch runs come after it, in a later drain.
    for (auto& task : batch) task();
    return G_SOURCE_REMOVE;
}

}  // namespace vanto::shell::gtk
