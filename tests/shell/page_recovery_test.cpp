/*
 * Replays series of window events against PageRecovery, which works out whose page a commit
 * belongs to, whether a failed load means the service is unreachable, and whether the window is
 * offline. play() feeds it one step and checks its verdict and the offline state, so later steps
 * build on the state earlier ones left.
 */
#include "shell/rules/page_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::shell {
namespace {

// One thing that happens to the window, and what the window must make of it.
enum class Event { start_service, start_own_page, commit, process_ended, load_fails };

// expected is read for commits and failures alone; offline is checked after every step.
struct Step {
    Event event;
    // For a commit: which page it is taken for. For a failure: whether it is
    // the service being unreachable (not a load the ended process cut short).
    bool expected = false;
    // Whether the window counts as offline afterwards.
    bool offline = false;
};

struct Series {
    std::string name;
    std::vector<Step> steps;
};

// Names for Step::expected on a commit, so that a series reads as the page it was taken for.
constexpr bool kService = true;
constexpr bool kOwnPage = false;

void play(PageRecovery& recovery, const Step& step, const std::string& where) {
    switch (step.event) {
    case Event::start_service:
        recovery.load_started(WindowLoad::service);
        break;
    case Event::start_own_page:
        recovery.load_started(WindowLoad::own_page);
        break;
    case Event::commit:
        // The event carries no page: committed() has to tell it from the loads started and
        // committed before.
        EXPECT_EQ(recovery.committed() == CommitOf::service, step.expected) << where;
        break;
    case Event::process_ended:
        recovery.web_process_ended();
        break;
    case Event::load_fails: {
        // Asked before anything is reported, since only a failure that was not cut short may put
        // the window offline.
        const bool unreachable = !recovery.failure_cut_short();
        EXPECT_EQ(unreachable, step.expected) << where;
        if (unreachable) recovery.service_unreachable();
        break;
    }
    }
    EXPECT_EQ(recovery.offline(), step.offline) << where;
}

// The offline state outlasts the start of a new service load and ends with a commit taken for the
// service. An ended process excuses the load it cut short, but no longer a failure after the
// reload has started: in the sixth series the first failure is ignored and the second counts.
TEST(PageRecovery, EachCommitAndFailureIsTakenForWhatItIs) {
    using enum Event;
    const std::vector<Series> cases = {
        {"the service loads",
         {{start_service, false, false}, {commit, kService, false}}},
        {"the service cannot be reached, then comes back",
         {{start_service}, {load_fails, true, true}, {start_own_page, false, true}, {commit, kOwnPage, true},
          {start_service, false, true}, {commit, kService, false}}},
        {"a reload asked for before the shell's own page commits takes its place",
         {{start_service}, {load_fails, true, true}, {start_own_page, false, true}, {start_service, false, true},
          {commit, kService, false}, {commit, kService, false}}},
        {"a commit of the service the page made itself ends the offline state",
         {{start_service}, {load_fails, true, true}, {start_own_page, false, true}, {commit, kOwnPage, true},
          {commit, kService, false}}},
        {"a load the ended process cut short is left to the reload",
         {{start_service}, {commit, kService}, {process_ended}, {load_fails, false, false}}},
        {"the reload after an ended process fails: the service is unreachable",
         {{start_service}, {commit, kService}, {process_ended}, {load_fails, false, false}, {start_service},
          {load_fails, true, true}, {start_own_page, false, true}, {commit, kOwnPage, true}}},
        {"the reload after an ended process commits",
         {{start_service}, {commit, kService}, {process_ended}, {start_service}, {commit, kService, false},
          {load_fails, true, true}}},
    };
    for (const auto& series : cases) {
        // A new object for each series, so no series inherits the offline state of another.
        PageRecovery recovery;
        for (std::size_t i = 0; i < series.steps.size(); ++i) {
            play(recovery, series.steps[i], series.name + ", step " + std::to_string(i + 1));
        }
    }
}

}  // namespace
}  // namespace vanto::shell
