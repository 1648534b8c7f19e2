#include "update/rollback.h"

#include <gtest/gtest.h>

namespace vanto::update {
namespace {

// The record as each start finds it in the state file, written back after each step.
RollbackRecord through_file(const RollbackRecord& record) {
    shell::StateEntries entries{{"window.width", "900"}};
    store_rollback_record(entries, record);
    EXPECT_EQ(entries.at("window.width"), "900");
    return rollback_record_from(shell::parse_state_text(shell::state_text(entries)));
}

TEST(Rollback, ThreeFailedStartsInARowBringTheOldVersionBack) {
    RollbackRecord record;
    note_page_shown(record, "0.1.3");
    note_update_applied(record, "0.1.3", "0.1.4");
    record = through_file(record);
    for (std::uint32_t start = 1; start <= kFailedStartsBeforeRollback; ++start) {
        EXPECT_FALSE(rollback_due(record, "0.1.4")) << "before failed start " << start;
        note_failed_start(record, "0.1.4");
        record = through_file(record);
        EXPECT_EQ(record.failed_starts, start);
    }
    EXPECT_EQ(rollback_due(record, "0.1.4"), "0.1.3");
    // Only the new version goes back; the old one, running again, does not.
    EXPECT_FALSE(rollback_due(record, "0.1.3"));
}

TEST(Rollback, APageBetweenFailuresStartsTheCountAgain) {
    RollbackRecord record;
    note_page_shown(record, "0.1.3");
    note_update_applied(record, "0.1.3", "0.1.4");
    note_failed_start(record, "0.1.4");
    note_failed_start(record, "0.1.4");
    note_page_shown(record, "0.1.4");
    EXPECT_EQ(record.failed_starts, 0u);
    // Once it has shown a page it starts: a later end on the fatal path is no failed start.
    note_failed_start(record, "0.1.4");
    note_failed_start(record, "0.1.4");
    note_failed_start(record, "0.1.4");
    EXPECT_FALSE(rollback_due(through_file(record), "0.1.4"));
}

TEST(Rollback, NoGoingBackWhereTheOldVersionNeverShowedAPage) {
    RollbackRecord record;
    note_page_shown(record, "0.1.2");  // an older version did, the one updated from did not
    note_update_applied(record, "0.1.3", "0.1.4");
    for (int i = 0; i < 5; ++i) note_failed_start(record, "0.1.4");
    EXPECT_FALSE(rollback_due(through_file(record), "0.1.4"));
}

TEST(Rollback, FailuresOfOtherVersionsAndBrokenRecordsCountForNothing) {
    RollbackRecord record;
    note_page_shown(record, "0.1.3");
    note_update_applied(record, "0.1.3", "0.1.4");
    for (int i = 0; i < 5; ++i) note_failed_start(record, "0.1.5");
    EXPECT_EQ(record.failed_starts, 0u);
    EXPECT_FALSE(rollback_due(record, "0.1.5"));

    const shell::StateEntries broken{{"update.applied", "0.1.4"}, {"update.previous", "v0.1.3"},
                                     {"update.previous_showed_page", "1"}, {"update.failed_starts", "3"}};
    EXPECT_FALSE(rollback_due(rollback_record_from(broken), "0.1.4"));
    const shell::StateEntries whole{{"update.applied", "0.1.4"}, {"update.previous", "0.1.3"},
                                    {"update.previous_showed_page", "1"}, {"update.failed_starts", "3"}};
    EXPECT_EQ(rollback_due(rollback_record_from(whole), "0.1.4"), "0.1.3");
}

}  // namespace
}  // namespace vanto::update
