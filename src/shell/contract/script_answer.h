#pragma once

// What a window reports of a script it ran for the shell, and the one answer
// taken from the reports that race for it (the engine's completion, the end
// of the shell's patience).

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vanto::shell {

// The script's completion value as JSON text, or nothing when none came.
using ScriptAnswer = std::function<void(std::optional<std::string> json)>;

// Hands the first report to the answer and drops every later one. Any thread;
// the answer runs on the reporting thread, outside the lock.
class FirstAnswer {
public:
    explicit FirstAnswer(ScriptAnswer answered) : answered_(std::move(answered)) {}

    // True for the report that was handed on.
    bool report(std::optional<std::string> json);

private:
    std::mutex lock_;
    ScriptAnswer answered_;
};

}  // namespace vanto::shell
