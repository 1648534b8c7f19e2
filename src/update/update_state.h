#pragma once

// What the updater keeps in the shell's state file, under the "update."
// names: the highest manifest sequence this install accepted (so that an
// older, replayed manifest is refused), its rollout bucket (drawn once, so
// that an install stays in or out of a partial rollout), and the versions it
// went back from (never offered again). A missing or unreadable value reads
// as none; the bucket is drawn again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/rules/state_file.h"

namespace vanto::update {

inline constexpr std::uint32_t kRolloutBuckets = 100;

struct UpdateRecord {
    std::uint64_t highest_sequence = 0;
    std::optional<std::uint32_t> rollout_bucket;  // 0 to 99
    std::vector<std::string> withdrawn_versions;
};

UpdateRecord update_record_from(const shell::StateEntries& entries);
// Replaces the updater's entries in `entries`; all others stay.
void store_update_record(shell::StateEntries& entries, const UpdateRecord& record);

// The record's bucket, or one drawn from `random` (any 32 random bits) and
// kept in the record.
std::uint32_t rollout_bucket(UpdateRecord& record, std::uint32_t random) noexcept;

}  // namespace vanto::update
