#pragma once

// The page-to-shell calls of one window that are being served or wait to be.
// Each call holds its arguments (up to a megabyte) and a worker's time until it
// is answered, and a notification call may wait seconds for the OS. A page that
// starts many calls in one go (registering its listeners at start, asking each
// item's permission) gets every one of them served: a call past the number
// served at once waits its turn, in the order the calls came. Only a page that
// keeps firing calls faster than they are answered reaches the end of the
// waiting line, bounded by count and by the bytes of the arguments it holds;
// a call beyond that is refused at once, and the page may try again later.

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

namespace vanto::shell {

inline constexpr std::string_view kTooManyCalls = "too many calls to the shell at once";
// A page call carries a command name and a small JSON object; anything larger is refused unread.
inline constexpr std::size_t kMaxCallBytes = 1 << 20;

struct CallLimits {
    // Calls handed to workers at once.
    std::size_t serving = 64;
    // Calls waiting for a worker, and the bytes of their arguments together.
    std::size_t waiting = 10000;
    std::size_t waiting_bytes = std::size_t{64} << 20;
};

enum class CallAdmission {
    // Serve the call now; the queue counts it as served until finish_call.
    serve,
    // The queue holds the call; finish_call hands it out in its turn.
    wait,
    // Past every bound: answer the call with kTooManyCalls.
    refuse,
};

// One thread (the window's user-interface thread) uses a queue.
template <typename Call>
struct CallQueue {
    struct Waiting {
        Call call;
        std::size_t bytes = 0;
    };

    CallLimits limits{};
    std::size_t serving = 0;
    std::deque<Waiting> waiting;
    std::size_t waiting_bytes = 0;
};

// A call of `bytes` arguments came. On serve and refuse `call` is left as it
// was; on wait it has been moved into the queue.
template <typename Call>
CallAdmission admit_call(CallQueue<Call>& queue, Call& call, std::size_t bytes) {
    if (queue.serving < queue.limits.serving && queue.waiting.empty()) {
        ++queue.serving;
        return CallAdmission::serve;
    }
    if (queue.waiting.size() >= queue.limits.waiting || bytes > queue.limits.waiting_bytes - queue.waiting_bytes) {
        return CallAdmission::refuse;
    }
    queue.waiting.push_back({std::move(call), bytes});
    queue.waiting_bytes += bytes;
    return CallAdmission::wait;
}

// A served call has been answered: its place goes to the call that waited
// longest, which the caller serves now (the queue counts it as served).
template <typename Call>
std::optional<Call> finish_call(CallQueue<Call>& queue) {
    if (queue.serving > 0) --queue.serving;
    if (queue.waiting.empty() || queue.serving >= queue.limits.serving) return std::nullopt;
    typename CallQueue<Call>::Waiting next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    queue.waiting_bytes -= next.bytes;
    ++queue.serving;
    return std::optional<Call>(std::move(next.call));
}

}  // namespace vanto::shell
