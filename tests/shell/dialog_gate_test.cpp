#include "shell/dialog_gate.h"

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

}  // namespace
}  // namespace vanto::shell
