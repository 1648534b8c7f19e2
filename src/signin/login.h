#pragma once

// The sign-in state: at most one sign-in handed to the browser and waiting for
// its completion link. It lives in memory only; a restart forgets it.

#include <mutex>
#include <optional>
#include <string>

namespace vanto::signin {

struct PendingSignIn {
    std::string verifier;  // 43 base64url characters
    std::string next;      // a path of the service: starts with '/', never with "//"
};

class Login {
public:
    // Stores `pending`, dropping any sign-in still waiting: only the newest
    // handoff can complete.
    void replace_pending(PendingSignIn pending);

    // Removes and returns the waiting sign-in, if any, leaving none.
    std::optional<PendingSignIn> take_pending();

private:
    // Held for one replace or one take, never around a call into the platform.
    std::mutex lock_;
    std::optional<PendingSignIn> pending_;
};

}  // namespace vanto::signin
