#pragma once

// Who asks, where the engine does not say which document a permission request
// comes from. A script of the shell's in every document names its document to
// the shell just before each call that may bring a request (a "naming"), and
// reports the call settled once the engine has answered it. A naming belongs
// to one call of one document: the request that call brings consumes it, and
// it is dropped when the call settles without one (the engine answered
// itself: a refusal by the frame's permissions policy, or a grant it still
// held). While namings of more than one document fit a request, the shell
// cannot tell which of them asks: it is told so, with each candidate.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/rules/permission_policy.h"

namespace vanto::shell {

// A naming no request and no report followed (a document that went quiet) goes stale.
inline constexpr std::chrono::milliseconds kNamingLifetime{10000};
inline constexpr std::size_t kNamingsKept = 64;

struct Naming {
    CapabilityKind kind = CapabilityKind::other;
    // The serialised origin of the naming document, as the engine wrote it on the naming's transport.
    std::string origin;
    // The document's own name for itself, and the call's within it.
    std::string document;
    std::uint64_t call = 0;
    bool top_level = false;
    bool user_activation = false;
    std::chrono::milliseconds at{0};
};

class RequesterNamings {
public:
    void note(Naming naming);
    // The call `call` of `document` (of `origin`) was answered: its naming, if still held, is dropped.
    void settled(std::string_view origin, std::string_view document, std::uint64_t call);
    // The live namings that fit a request of `kind`, the oldest of each document, oldest first: those of the same
    // kind, else (for a camera or microphone) those for the other capture kinds. None is taken yet.
    std::vector<Naming> candidates(CapabilityKind kind, std::chrono::milliseconds now);
    // The request was taken for `naming`'s call: that naming is used up.
    void consume(const Naming& naming);
    // The documents went (a new top-level document): all their namings with them.
    void clear() noexcept { namings_.clear(); }

private:
    std::deque<Naming> namings_;  // oldest first
};

}  // namespace vanto::shell
