#include "shell/contract/script_answer.h"

#include <utility>

namespace vanto::shell {

bool FirstAnswer::report(std::optional<std::string> json) {
    ScriptAnswer answered;
    {
        std::lock_guard hold(lock_);
        answered = std::exchange(answered_, nullptr);
    }
    if (!answered) return false;
    answered(std::move(json));
    return true;
}

}  // namespace vanto::shell
