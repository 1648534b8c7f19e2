#include "shell/rules/dialog_gate.h"

#include <utility>

namespace vanto::shell {

void DialogGate::note_user_activation(std::chrono::milliseconds now) noexcept { activation_ = now; }

bool DialogGate::request(std::chrono::milliseconds now) noexcept {
    if (const auto activation = std::exchange(activation_, std::nullopt)) {
        if (now >= *activation && now - *activation < kUserActivationSpan) return true;
    }
    const bool same_run = last_request_ && now >= *last_request_ && now - *last_request_ < kDialogRunGap;
    run_ = same_run ? run_ + 1 : 1;
    // Refused requests count too: a loop keeps its run going and stays refused.
    last_request_ = now;
    return run_ <= kDialogsPerRun;
}

}  // namespace vanto::shell
