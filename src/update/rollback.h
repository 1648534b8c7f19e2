#pragma once

// Going back from an update that does not start. When the shell applies an
// update it notes the version it came from, whether that version ever showed
// a page, and that the previous version's installer is kept. A start of the
// new version that ends on the fatal path before its first page counts as a
// failed start; its first page clears the count. After three failed starts in
// a row the next start reinstalls the previous version, and the new one is
// withdrawn (never offered again). Nothing counts that the new version did not
// do wrong: a start that ends in the missing-runtime dialog (the caller does
// not report it), or an update from a version that never showed a page
// either, where the machine is to blame.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/rules/state_file.h"

namespace vanto::update {

inline constexpr std::uint32_t kFailedStartsBeforeRollback = 3;

struct RollbackRecord {
    std::string applied_version;   // the version the last update installed
    std::string previous_version;  // the version it replaced
    bool previous_showed_page = false;
    std::uint32_t failed_starts = 0;         // of applied_version, in a row
    std::string last_version_showing_page;   // the newest version seen showing a page on this install
};

RollbackRecord rollback_record_from(const shell::StateEntries& entries);
// Replaces the rollback entries in `entries`; all others stay.
void store_rollback_record(shell::StateEntries& entries, const RollbackRecord& record);

// The running version showed a service page.
void note_page_shown(RollbackRecord& record, std::string_view running_version);
// The installer of `new_version` is being started by `running_version`.
void note_update_applied(RollbackRecord& record, std::string_view running_version, std::string_view new_version);
// `running_version` ended on the fatal path before its first page.
void note_failed_start(RollbackRecord& record, std::string_view running_version);

// The version to go back to at this start of `running_version`, if it is due.
std::optional<std::string> rollback_due(const RollbackRecord& record, std::string_view running_version);

}  // namespace vanto::update
