#pragma once

// Whether a page's dialog (print, alert, confirm, prompt) may open. Each such
// dialog is modal: while it is open the page does not answer. A dialog that
// follows the user's own click or key press in a document of the service is
// theirs: it always opens and counts against nothing. Any other may open one
// after another, as the page asks; a page that asks again and again, each time
// soon after the last, could keep the window from its user for good, so from
// the third such request in a run on, every one is refused until the page has
// been quiet for a while. A refused request is answered as if the user had
// dismissed the dialog.

#include <chrono>
#include <cstddef>
#include <optional>

namespace vanto::shell {

// Requests this close to the one before belong to the same run.
inline constexpr std::chrono::milliseconds kDialogRunGap{10000};
// Dialogs a run may open before the rest of it is refused.
inline constexpr std::size_t kDialogsPerRun = 2;
// How long after the user's click or key press a dialog still follows from it
// (what browsers keep a transient activation for).
inline constexpr std::chrono::milliseconds kUserActivationSpan{5000};

class DialogGate {
public:
    // The user pressed a key or a mouse button in a document of the service at
    // `now`: the next dialog within kUserActivationSpan is theirs.
    void note_user_activation(std::chrono::milliseconds now) noexcept;

    // A dialog asked for at `now` (a steady clock, the same for every call):
    // whether it may open. One activation opens one dialog; a loop the user's
    // click started is a run like any other after its first dialog.
    bool request(std::chrono::milliseconds now) noexcept;

private:
    std::size_t run_ = 0;
    std::optional<std::chrono::milliseconds> last_request_;
    std::optional<std::chrono::milliseconds> activation_;
};

}  // namespace vanto::shell
