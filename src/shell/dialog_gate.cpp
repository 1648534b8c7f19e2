#include "shell/dialog_gate.h"

namespace vanto::shell {

bool DialogGate::request(std::chrono::milliseconds now) noexcept {
    const bool same_run = last_request_ && now >= *last_request_ && now - *last_request_ < kDialogRunGap;
    run_ = same_run ? run_ + 1 : 1;
    // Refused requests count too: a loop keeps its run going and stays refused.
    last_request_ = now;
    return run_ <= kDialogsPerRun;
}

}  // namespace vanto::shell
