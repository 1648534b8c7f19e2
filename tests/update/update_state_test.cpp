/*
 * Checks how the updater's record is kept among the other entries of the state file: the highest
 * sequence, the rollout bucket and the withdrawn versions. The tests store a record into a map of
 * entries and read it back, some through the file's text as well. They also cover values that
 * cannot be read, the one-time draw of the bucket and the cap on withdrawn versions.
 */
#include "update/update_state.h"

#include <gtest/gtest.h>

namespace vanto::update {
namespace {

TEST(UpdateRecord, RoundTripsBesideOtherParts) {
    shell::StateEntries entries{{"window.width", "900"}, {"zoom", "110"}};
    UpdateRecord record;
    record.highest_sequence = 12;
    record.rollout_bucket = 99;
    record.withdrawn_versions = {"0.1.4", "0.2.0-rc.1"};
    // Writes into a map that already has other parts' entries, which must come through untouched.
    store_update_record(entries, record);
    EXPECT_EQ(entries.at("window.width"), "900");
    EXPECT_EQ(entries.at("zoom"), "110");
    // Through the file's text and back, as the next start reads it.
    const UpdateRecord read = update_record_from(shell::parse_state_text(shell::state_text(entries)));
    EXPECT_EQ(read.highest_sequence, 12u);
    EXPECT_EQ(read.rollout_bucket, 99u);
    EXPECT_EQ(read.withdrawn_versions, record.withdrawn_versions);

    // An empty record leaves no names of its own behind.
    store_update_record(entries, UpdateRecord{});
    // Compares the whole map, so any update entry left from the first store would show.
    EXPECT_EQ(entries, (shell::StateEntries{{"window.width", "900"}, {"zoom", "110"}}));
}

TEST(UpdateRecord, UnreadableValuesReadAsNone) {
    // Each value is just outside what is allowed: a negative sequence, a bucket one past 99, and a
    // list with an empty item and a "v" prefix. In the list only the bad items are dropped; the
    // good ones on either side stay.
    const shell::StateEntries entries{{"update.sequence", "-3"},
                                      {"update.bucket", "100"},
                                      {"update.withdrawn", "0.1.4,,v0.1.5,0.1.6"}};
    const UpdateRecord record = update_record_from(entries);
    EXPECT_EQ(record.highest_sequence, 0u);
    EXPECT_FALSE(record.rollout_bucket);
    EXPECT_EQ(record.withdrawn_versions, (std::vector<std::string>{"0.1.4", "0.1.6"}));
    // Digits followed by other text are not read as 12; the whole value must be a number.
    EXPECT_FALSE(update_record_from({{"update.sequence", "12x"}}).highest_sequence != 0);
    EXPECT_FALSE(update_record_from({{"update.bucket", " 5"}}).rollout_bucket);
}

TEST(UpdateRecord, BucketIsDrawnOnceAndKept) {
    UpdateRecord record;
    // The bucket is the draw modulo 100, so 1234567 gives 67. The call also writes it into the
    // record, which is why the next draw is ignored.
    EXPECT_EQ(rollout_bucket(record, 1234567), 67u);
    // Later draws do not move it: an install stays where it was put.
    EXPECT_EQ(rollout_bucket(record, 5), 67u);
    shell::StateEntries entries;
    store_update_record(entries, record);
    UpdateRecord again = update_record_from(entries);
    EXPECT_EQ(rollout_bucket(again, 99), 67u);
    // Every bucket is reachable and none beyond.
    UpdateRecord top;
    // 4294967295 % 100 is 95, so the largest draw still lands within 0 to 99.
    EXPECT_EQ(rollout_bucket(top, 0xFFFFFFFFu), 0xFFFFFFFFu % 100);
    UpdateRecord bottom;
    EXPECT_EQ(rollout_bucket(bottom, 0), 0u);
}

TEST(UpdateRecord, KeepsTheLatestWithdrawnVersionsOnly) {
    UpdateRecord record;
    // Versions run from 0.0.0 to 0.39.0, oldest first. With 32 kept, the first eight go and 0.8.0
    // becomes the front.
    for (int i = 0; i < 40; ++i) record.withdrawn_versions.push_back("0." + std::to_string(i) + ".0");
    shell::StateEntries entries;
    store_update_record(entries, record);
    const auto read = update_record_from(entries);
    ASSERT_EQ(read.withdrawn_versions.size(), 32u);
    EXPECT_EQ(read.withdrawn_versions.front(), "0.8.0");
    EXPECT_EQ(read.withdrawn_versions.back(), "0.39.0");
}

}  // namespace
}  // namespace vanto::update
