/*
 * Converts between the state file's text entries and an UpdateRecord, applying the same bucket
 * range, version check and list cap when reading as when writing. The functions work only on the
 * map and record the caller passes in. A bucket drawn by rollout_bucket changes just the record,
 * so it reaches the entries only when store_update_record runs afterwards.
 */
#include "update/update_state.h"

#include <charconv>
#include <string_view>

#include "web/semver.h"

namespace vanto::update {
namespace {

constexpr std::string_view kSequence = "update.sequence";
constexpr std::string_view kBucket = "update.bucket";
constexpr std::string_view kWithdrawn = "update.withdrawn";
// More versions than any install goes back from; the list stays one short line.
constexpr std::size_t kMaxWithdrawn = 32;

// The whole text must be one decimal number: "12x", "-1", an empty text or a value past 64 bits
// gives nothing.
std::optional<std::uint64_t> parse_number(const shell::StateEntries& entries, std::string_view name) {
    const auto found = entries.find(name);
    if (found == entries.end()) return std::nullopt;
    const std::string& text = found->second;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

UpdateRecord update_record_from(const shell::StateEntries& entries) {
    UpdateRecord record;
    record.highest_sequence = parse_number(entries, kSequence).value_or(0);
    if (const auto bucket = parse_number(entries, kBucket); bucket && *bucket < kRolloutBuckets) {
        record.rollout_bucket = static_cast<std::uint32_t>(*bucket);
    }
    if (const auto found = entries.find(kWithdrawn); found != entries.end()) {
        std::string_view rest = found->second;
        // Only accepted versions count towards the cap; malformed pieces are dropped.
        while (!rest.empty() && record.withdrawn_versions.size() < kMaxWithdrawn) {
            const std::size_t comma = rest.find(',');
            const std::string_view text = rest.substr(0, comma);
            if (web::parse_semantic_version(text)) record.withdrawn_versions.emplace_back(text);
            // For "1.0.0,1.1.0" the comma is at 5, so six characters go; without a comma
            // everything goes, which ends the loop.
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
    }
    return record;
}

void store_update_record(shell::StateEntries& entries, const UpdateRecord& record) {
    // Erasing first keeps a field that is now unset from leaving its old value behind.
    entries.erase(std::string(kSequence));
    entries.erase(std::string(kBucket));
    entries.erase(std::string(kWithdrawn));
    // Zero is left out because a missing entry reads back as zero.
    if (record.highest_sequence != 0) entries[std::string(kSequence)] = std::to_string(record.highest_sequence);
    if (record.rollout_bucket && *record.rollout_bucket < kRolloutBuckets) {
        entries[std::string(kBucket)] = std::to_string(*record.rollout_bucket);
    }
    std::string withdrawn;
    std::size_t kept = 0;
    // The most recent ones are the ones worth keeping.
    const std::size_t skip =
        record.withdrawn_versions.size() > kMaxWithdrawn ? record.withdrawn_versions.size() - kMaxWithdrawn : 0;
    // With 40 versions, skip is 8 and indexes 8 to 39 are considered.
    for (std::size_t i = skip; i < record.withdrawn_versions.size(); ++i) {
        const std::string& version = record.withdrawn_versions[i];
        if (!web::parse_semantic_version(version)) continue;
        // Counting written versions, not indexes, avoids a stray comma after a rejected one.
        if (kept++ != 0) withdrawn += ',';
        withdrawn += version;
    }
    if (!withdrawn.empty()) entries[std::string(kWithdrawn)] = withdrawn;
}

std::uint32_t rollout_bucket(UpdateRecord& record, std::uint32_t random) noexcept {
    if (!record.rollout_bucket || *record.rollout_bucket >= kRolloutBuckets) {
        // 2^32 is not a multiple of 100: the first buckets get one draw in
        // 43 million more, which no rollout can tell apart.
        record.rollout_bucket = random % kRolloutBuckets;
    }
    return *record.rollout_bucket;
}

}  // namespace vanto::update
