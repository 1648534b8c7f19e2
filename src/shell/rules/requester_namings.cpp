/*
 * Keeps a short, time-ordered list of announced calls and matches a permission request against it
 * by kind. Lookup returns copies and removes only stale entries; a matched call leaves the list
 * through consume, an answered one through settled.
 */
#include "shell/rules/requester_namings.h"

#include <algorithm>
#include <utility>

namespace vanto::shell {
namespace {

bool is_capture(CapabilityKind kind) {
    return kind == CapabilityKind::camera || kind == CapabilityKind::microphone ||
           kind == CapabilityKind::camera_and_microphone;
}

bool same_call(const Naming& a, std::string_view origin, std::string_view document, std::uint64_t call) {
    return a.call == call && a.document == document && a.origin == origin;
}

}  // namespace

void RequesterNamings::note(Naming naming) {
    // At the limit the oldest naming gives way, so a flood of calls cannot grow the list.
    if (namings_.size() >= kNamingsKept) namings_.pop_front();
    namings_.push_back(std::move(naming));
}

void RequesterNamings::settled(std::string_view origin, std::string_view document, std::uint64_t call) {
    std::erase_if(namings_, [&](const Naming& naming) { return same_call(naming, origin, document, call); });
}

std::vector<Naming> RequesterNamings::candidates(CapabilityKind kind, std::chrono::milliseconds now) {
    std::erase_if(namings_, [now](const Naming& naming) { return now - naming.at > kNamingLifetime; });
    std::vector<Naming> found;
    // The second pass runs only when no exact kind matched: a camera request takes a microphone
    // naming only if no camera naming is held.
    for (const bool exact : {true, false}) {
        for (const Naming& naming : namings_) {
            const bool fits = exact ? naming.kind == kind : is_capture(kind) && is_capture(naming.kind);
            if (!fits) continue;
            const bool seen = std::any_of(found.begin(), found.end(), [&](const Naming& other) {
                return other.origin == naming.origin && other.document == naming.document;
            });
            // Namings are appended in order, so the first one met for a document is its oldest.
            if (!seen) found.push_back(naming);
        }
        if (!found.empty()) break;
    }
    return found;
}

void RequesterNamings::consume(const Naming& naming) { settled(naming.origin, naming.document, naming.call); }

}  // namespace vanto::shell
