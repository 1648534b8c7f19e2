/*
 * Keeps the record that decides whether to go back to the version before the last update. A caller
 * loads the record from the state entries, reports events to it through the note functions, asks
 * rollback_due at a start and writes the record back. The note functions change only the record in
 * memory, so a change that is not stored is lost at the next start. Versions are compared as text
 * here, so the caller must spell the running version the same way each time.
 */
#include "update/rollback.h"

#include <charconv>

#include "web/semver.h"

namespace vanto::update {
namespace {

constexpr std::string_view kApplied = "update.applied";
constexpr std::string_view kPrevious = "update.previous";
constexpr std::string_view kPreviousShowedPage = "update.previous_showed_page";
constexpr std::string_view kFailedStarts = "update.failed_starts";
constexpr std::string_view kShowedPage = "update.showed_page";

std::string version_entry(const shell::StateEntries& entries, std::string_view name) {
    const auto found = entries.find(name);
    // An entry that does not parse as a version is treated like a missing one, so damaged state
    // cannot name a version to go back to.
    if (found == entries.end() || !web::parse_semantic_version(found->second)) return {};
    return found->second;
}

}  // namespace

RollbackRecord rollback_record_from(const shell::StateEntries& entries) {
    RollbackRecord record;
    record.applied_version = version_entry(entries, kApplied);
    record.previous_version = version_entry(entries, kPrevious);
    record.last_version_showing_page = version_entry(entries, kShowedPage);
    if (const auto found = entries.find(kPreviousShowedPage); found != entries.end()) {
        record.previous_showed_page = found->second == "1";
    }
    if (const auto found = entries.find(kFailedStarts); found != entries.end()) {
        const std::string& text = found->second;
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number in range. For "2x" the conversion stops before the 'x',
        // and the count stays 0.
        if (error == std::errc() && end == text.data() + text.size()) record.failed_starts = value;
    }
    // Half a record is no record: an update with nothing to go back to.
    if (record.applied_version.empty() || record.previous_version.empty()) {
        // The last version that showed a page is left alone, since it holds without any update and
        // the next note_update_applied needs it.
        record.applied_version.clear();
        record.previous_version.clear();
        record.previous_showed_page = false;
        record.failed_starts = 0;
    }
    return record;
}

void store_rollback_record(shell::StateEntries& entries, const RollbackRecord& record) {
    // All five entries go first, so that a record without an update leaves no old values behind.
    for (const auto name : {kApplied, kPrevious, kPreviousShowedPage, kFailedStarts, kShowedPage}) {
        entries.erase(std::string(name));
    }
    if (!record.applied_version.empty() && !record.previous_version.empty()) {
        entries[std::string(kApplied)] = record.applied_version;
        entries[std::string(kPrevious)] = record.previous_version;
        entries[std::string(kPreviousShowedPage)] = std::string(1, record.previous_showed_page ? '1' : '0');
        entries[std::string(kFailedStarts)] = std::to_string(record.failed_starts);
    }
    if (!record.last_version_showing_page.empty()) {
        entries[std::string(kShowedPage)] = record.last_version_showing_page;
    }
}

void note_page_shown(RollbackRecord& record, std::string_view running_version) {
    record.last_version_showing_page = std::string(running_version);
    if (record.applied_version == running_version) record.failed_starts = 0;
}

void note_update_applied(RollbackRecord& record, std::string_view running_version, std::string_view new_version) {
    // Records whether the version being replaced was itself seen to work. If it was not, failures
    // of the new version never lead to a rollback.
    record.previous_showed_page = record.last_version_showing_page == running_version;
    record.previous_version = std::string(running_version);
    record.applied_version = std::string(new_version);
    record.failed_starts = 0;
}

void note_failed_start(RollbackRecord& record, std::string_view running_version) {
    if (record.applied_version != running_version) return;
    // Once it has shown a page, it starts; what ends it later is no failed start.
    if (record.last_version_showing_page == running_version) return;
    // The count stops at the limit, so further failures neither overflow it nor change the answer
    // of rollback_due.
    if (record.failed_starts < kFailedStartsBeforeRollback) ++record.failed_starts;
}

std::optional<std::string> rollback_due(const RollbackRecord& record, std::string_view running_version) {
    // With 0.1.4 applied over a working 0.1.3, three failed starts make this return "0.1.3" when
    // 0.1.4 starts again. A running version other than the applied one gets nothing.
    if (record.applied_version != running_version || !record.previous_showed_page) return std::nullopt;
    if (record.failed_starts < kFailedStartsBeforeRollback) return std::nullopt;
    return record.previous_version;
}

}  // namespace vanto::update
