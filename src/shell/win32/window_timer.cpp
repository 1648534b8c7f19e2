/*
 * Holds one piece of work until a thread-pool timer fires, then passes it to the window's queue.
 * start and fire may run on different threads and meet only in State, whose lock guards the work.
 */
#include "shell/win32/window_timer.h"

#include <algorithm>
#include <utility>

namespace vanto::shell::win32 {

WindowTimer::WindowTimer(std::weak_ptr<MainWindow> window) : state_(std::make_shared<State>()) {
    state_->window = std::move(window);
    timer_ = ::CreateThreadpoolTimer(&WindowTimer::fire, state_.get(), nullptr);
}

// The order matters: disarm, wait out a running callback, then close. fire uses a raw pointer to
// State, which must outlive it.
WindowTimer::~WindowTimer() {
    if (timer_ == nullptr) return;
    ::SetThreadpoolTimer(timer_, nullptr, 0, 0);
    ::WaitForThreadpoolTimerCallbacks(timer_, TRUE);
    ::CloseThreadpoolTimer(timer_);
}

bool WindowTimer::start(std::chrono::milliseconds delay, std::function<void()> work) {
    if (timer_ == nullptr) return false;
    {
        std::lock_guard hold(state_->lock);
        state_->work = std::move(work);
    }
    // A relative due time, in 100-nanosecond units, is negative.
    const LONGLONG due = -static_cast<LONGLONG>(std::max<long long>(delay.count(), 0)) * 10000;
    // The 64-bit value is split into halves: 500 ms is -5000000, low 0xFFB3B4C0 and high
    // 0xFFFFFFFF.
    FILETIME when{static_cast<DWORD>(due & 0xFFFFFFFF), static_cast<DWORD>(static_cast<ULONGLONG>(due) >> 32)};
    ::SetThreadpoolTimer(timer_, &when, 0, 0);
    return true;
}

void CALLBACK WindowTimer::fire(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
    auto* state = static_cast<State*>(context);
    std::function<void()> work;
    {
        std::lock_guard hold(state->lock);
        // Taking the work empties the slot, so a further callback without a new start queues
        // nothing.
        work = std::exchange(state->work, nullptr);
    }
    auto window = state->window.lock();
    if (!work || !window) return;
    (void)window->queue([work = std::move(work)](HWND) { work(); });
}

}  // namespace vanto::shell::win32
