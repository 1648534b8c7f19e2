#pragma once

// Whether a page's dialog (print, alert, confirm, prompt) may open. Each such
// dialog is modal: while it is open the page does not answer. A page may open
// one after another, as its user asks; one that asks again and again, each
// time soon after the last, could keep the window from its user for good, so
// from the third request in such a run on, every request is refused until the
// page has been quiet for a while. A refused request is answered as if the
// user had dismissed the dialog.

#include <chrono>
#include <cstddef>
#include <optional>

namespace vanto::shell {

// Requests this close to the one before belong to the same run.
inline constexpr std::chrono::milliseconds kDialogRunGap{10000};
// Dialogs a run may open before the rest of it is refused.
inline constexpr std::size_t kDialogsPerRun = 2;

class DialogGate {
public:
    // A dialog asked for at `now` (a steady clock, the same for every call):
    // whether it may open.
    bool request(std::chrono::milliseconds now) noexcept;

private:
    std::size_t run_ = 0;
    std::optional<std::chrono::milliseconds> last_request_;
};

}  // namespace vanto::shell
