#pragma once

// The payload of a handover from a second launch to the running instance.
// The OS carries it opaquely (on Windows the data of one WM_COPYDATA message,
// whose dwData field is the kind); this is the part both sides agree on.

#include <cstdint>
#include <span>
#include <vector>

#include "shell/contract/services.h"
#include "web/result.h"

namespace vanto::shell {

// UTF-8: the working directory, then "\0" and one argument for each argument,
// the program path first. No terminating NUL.
inline constexpr std::uint32_t kHandoverKindArgs = 1543;
// Older senders: UTF-8 up to the first NUL, pieces separated by '|'.
inline constexpr std::uint32_t kHandoverKindLegacy = 1542;

// The launch the payload describes: its first piece is the working directory,
// the rest the argument list. Bytes that are not UTF-8 become U+FFFD, one per
// maximal ill-formed subpart. A kind other than the two above is an error.
Result<Launch> decode_handover(std::uint32_t kind, std::span<const std::uint8_t> data);

// The payload of kind kHandoverKindArgs for `launch`.
std::vector<std::uint8_t> encode_handover(const Launch& launch);

}  // namespace vanto::shell
