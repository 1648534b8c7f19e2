#include "signin/login.h"

#include <utility>

namespace vanto::signin {

void Login::replace_pending(PendingSignIn pending) {
    std::optional<PendingSignIn> dropped;
    {
        std::lock_guard hold(lock_);
        dropped = std::exchange(pending_, std::move(pending));
    }
    // `dropped` is freed here, outside the lock.
}

std::optional<PendingSignIn> Login::take_pending() {
    std::lock_guard hold(lock_);
    return std::exchange(pending_, std::nullopt);
}

}  // namespace vanto::signin
