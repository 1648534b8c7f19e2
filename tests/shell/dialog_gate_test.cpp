#include "shell/rules/dialog_gate.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vanto::shell {
namespace {

using std::chrono::milliseconds;

TEST(DialogGate, ALoopIsRefusedWhileItRunsAndAQuietPageMayAskAgain) {
    const std::vector<std::pair<long, bool>> cases[] = {
        // A page printing every 500 ms: two dialogs, then nothing while the loop goes on.
        {{0, true}, {500, true}, {1000, false}, {1500, false}, {2000, false}, {9500, false}, {19000, false}},
        // The user takes a while with each dialog: the loop's requests still come within the gap.
        {{0, true}, {9000, true}, {18000, false}, {27000, false}},
        // A quiet spell ends the run.
        {{0, true}, {500, true}, {1000, false}, {11000, true}, {11500, true}, {12000, false}},
        // A page that asks now and then is never refused.
        {{0, true}, {10000, true}, {20000, true}, {35000, true}},
    };
    for (const auto& series : cases) {
        DialogGate gate;
        for (const auto& [at, opens] : series) EXPECT_EQ(gate.request(milliseconds(at)), opens) << "at " << at;
    }
}

// What the user does and what the page asks, in order: a click or key press (`user`), or a dialog that should open or
// not.
struct Moment {
    long at;
    bool user;
    bool opens = false;
};

Moment user(long at) { return {at, true}; }
Moment dialog(long at, bool opens) { return {at, false, opens}; }

TEST(DialogGate, ADialogThatFollowsTheUsersClickAlwaysOpensAndALoopIsStillStopped) {
    const std::vector<Moment> cases[] = {
        // Four confirmations on four clicks within six seconds: all four open.
        {user(0), dialog(50, true), user(2000), dialog(2050, true), user(4000), dialog(4050, true), user(6000),
         dialog(6050, true)},
        // ... and they leave the page's own allowance alone: two more without a click still open, a third does not.
        {user(0), dialog(50, true), user(1000), dialog(1050, true), user(2000), dialog(2050, true), dialog(2500, true),
         dialog(3000, true), dialog(3500, false)},
        // A loop refused for asking too often: the user's click still gets its dialog through.
        {dialog(0, true), dialog(500, true), dialog(1000, false), user(1200), dialog(1250, true), dialog(1500, false)},
        // One click opens one dialog: a loop started by a click is a run like any other after it.
        {user(0), dialog(10, true), dialog(600, true), dialog(1200, true), dialog(1800, false), dialog(2400, false)},
        // A click long before the dialog is not its cause.
        {dialog(0, true), dialog(500, true), user(1000), dialog(6000, false), user(6100), dialog(6200, true)},
        // Without any click: exactly the rate rule.
        {dialog(0, true), dialog(500, true), dialog(1000, false), dialog(1500, false)},
    };
    for (const auto& series : cases) {
        DialogGate gate;
        for (const auto& moment : series) {
            if (moment.user) {
                gate.note_user_activation(milliseconds(moment.at));
            } else {
                EXPECT_EQ(gate.request(milliseconds(moment.at)), moment.opens) << "at " << moment.at;
            }
        }
    }
}

}  // namespace
}  // namespace vanto::shell
