/*
 * Drives a queue that admits calls up to a serving limit, holds later ones in order, and refuses
 * those that would pass its count or byte bounds. admit_call decides what becomes of a new call;
 * finish_call frees a served place and returns the waiting call that takes it, if there is one.
 * Both work on the same CallQueue, whose counters are compared with the limits after each scripted
 * step. A last test floods a queue with default limits and then drains it.
 */
#include "shell/commands/call_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <string>
#include <vector>

namespace vanto::shell {
namespace {

// One step of a page's calls: a call `id` of `bytes` comes, or (id 0) a served call is answered.
struct Step {
    // Zero marks an answer, so the ids of calls must start at 1.
    int id;
    std::size_t bytes;
    // For a call: what becomes of it. For an answer: the call served next, 0 for none.
    std::variant<CallAdmission, int> expect;
};

constexpr auto serve = CallAdmission::serve;
constexpr auto wait = CallAdmission::wait;
constexpr auto refuse = CallAdmission::refuse;

// These two helpers pair the id with the matching variant alternative. A step built by hand with
// the wrong one would make std::get throw in the loop below.
Step call(int id, std::size_t bytes, CallAdmission expect) { return {id, bytes, expect}; }
Step answered(int next) { return {0, 0, next}; }

struct Case {
    std::string name;
    // Filled in the order serving, waiting, waiting_bytes, so {1, 2, 1000} serves one call and
    // lets two wait.
    CallLimits limits;
    std::vector<Step> steps;
};

TEST(CallQueue, ServesInOrderAndRefusesOnlyPastTheBoundsOfCountAndBytes) {
    // In the byte case, call 2 waits with 60 of 100 bytes. Call 3 would make 110 and is refused,
    // call 4 makes exactly 100 and fits, and call 5 finds no byte left. Serving call 2 frees its
    // 60, which call 6 fills again. The 500 bytes of call 1 never count, since it did not wait.
    const Case cases[] = {
        {"a burst is served two at a time, in the order it came",
         {2, 10, 1000},
         {call(1, 10, serve), call(2, 10, serve), call(3, 10, wait), call(4, 10, wait), call(5, 10, wait),
          answered(3), answered(4), answered(5), answered(0), answered(0), call(6, 10, serve)}},
        {"past the count of waiting calls, refused; a place freed takes the next call",
         {1, 2, 1000},
         {call(1, 1, serve), call(2, 1, wait), call(3, 1, wait), call(4, 1, refuse), answered(2), call(5, 1, wait),
          call(6, 1, refuse), answered(3), answered(5), answered(0)}},
        {"past the bytes of waiting calls, refused; a smaller call still fits",
         {1, 100, 100},
         {call(1, 500, serve), call(2, 60, wait), call(3, 50, refuse), call(4, 40, wait), call(5, 1, refuse),
          answered(2), call(6, 60, wait), answered(4), answered(6)}},
        {"a call larger than the whole queue is served when a place is free, never held waiting",
         {1, 100, 100},
         {call(1, 101, serve), call(2, 101, refuse), call(3, 100, wait), answered(3)}},
        {"a new call never overtakes one that waits",
         {2, 10, 1000},
         {call(1, 1, serve), call(2, 1, serve), call(3, 1, wait), answered(3), call(4, 1, wait), answered(4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallQueue<int> queue;
        queue.limits = c.limits;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            if (step.id != 0) {
                int id = step.id;
                EXPECT_EQ(admit_call(queue, id, step.bytes), std::get<CallAdmission>(step.expect));
            } else {
                const std::optional<int> next = finish_call(queue);
                // An empty result becomes 0, which answered(0) expects when nobody waits.
                EXPECT_EQ(next.value_or(0), std::get<int>(step.expect));
            }
            // Checked after each step, so a bound passed for a moment is caught even if a later
            // answer brings the queue back under it.
            EXPECT_LE(queue.serving, c.limits.serving);
            EXPECT_LE(queue.waiting.size(), c.limits.waiting);
            EXPECT_LE(queue.waiting_bytes, c.limits.waiting_bytes);
        }
    }
}

TEST(CallQueue, TheBoundsAreTheDocumentedNumbers) {
    const CallLimits limits;
    EXPECT_EQ(limits.serving, 64u);
    EXPECT_EQ(limits.waiting, 10000u);
    // 64 * 1024 * 1024 bytes.
    EXPECT_EQ(limits.waiting_bytes, 67108864u);
    EXPECT_EQ(kTooManyCalls, "too many calls to the shell at once");
}

// A page that fires far more calls than are answered: every call is served or refused, none is lost, and the
// queue holds no more than its bounds whatever the page does.
TEST(CallQueue, AFloodIsServedUpToTheBoundsAndEveryCallIsAccountedFor) {
    // Uses the default limits. At 100 bytes a call, 10000 waiting calls hold 1000000 bytes, far
    // below the byte bound, so it is the count that causes the refusals here.
    CallQueue<int> queue;
    std::size_t served = 0;
    std::size_t refused = 0;
    std::vector<int> order;
    for (int id = 1; id <= 100000; ++id) {
        int call = id;
        switch (admit_call(queue, call, 100)) {
        case CallAdmission::serve:
            order.push_back(id);
            break;
        case CallAdmission::wait:
            break;
        case CallAdmission::refuse:
            ++refused;
            break;
        }
        // Now and then a served call is answered.
        if (id % 8 == 0) {
            // A waiting call enters the order when an answer hands it a place, just as an admitted
            // one does when it arrives.
            if (auto next = finish_call(queue)) order.push_back(*next);
            // Counts answers, not admissions. The two agree only after the drain below, when no
            // served call is left open.
            ++served;
        }
    }
    // Each answer either passes its place to a waiting call or gives it up, so serving reaches
    // zero only once the waiting calls have run too.
    while (queue.serving > 0) {
        if (auto next = finish_call(queue)) order.push_back(*next);
        ++served;
    }
    EXPECT_TRUE(queue.waiting.empty());
    EXPECT_EQ(queue.waiting_bytes, 0u);
    EXPECT_EQ(served + refused, 100000u);
    EXPECT_EQ(order.size(), served);
    EXPECT_GT(refused, 0u);
    // Strictly rising ids also prove that no call was served twice.
    for (std::size_t i = 1; i < order.size(); ++i) ASSERT_LT(order[i - 1], order[i]) << "served out of order";
}

}  // namespace
}  // namespace vanto::shell
