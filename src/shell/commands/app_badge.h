#pragma once

// The badge command's argument. The desktop API script checks the page's value as
// the Badging API does; the shell checks it again, since any page may call the
// command directly.

#include <optional>

#include "shell/contract/badge.h"
#include "web/json_reader.h"

namespace vanto::shell {

// The command's "contents" member: null for a flag, a whole number from 0 to
// kMaxBadgeCount for a count (0 clears); anything else is refused.
std::optional<Badge> badge_from_arguments(const web::JsonValue& args);

}  // namespace vanto::shell
