/*
 * Gathers the documents that may have made a permission request, turns each fitting naming into a
 * candidate request and returns the one the session trusts least.
 */
#include "shell/session/named_requester.h"

#include <cstddef>
#include <vector>

namespace vanto::shell {

PermissionRequest named_requester(const PageSession& session, RequesterNamings& namings, CapabilityKind kind,
                                  std::chrono::milliseconds now) {
    const std::vector<Naming> candidates = namings.candidates(kind, now);
    // least_trusted returns 0 even for an empty list, so this exit keeps the indexing below in
    // range.
    if (candidates.empty()) return PermissionRequest{kind, std::nullopt, false, false};
    std::vector<PermissionRequest> requests;
    for (const Naming& naming : candidates) {
        requests.push_back(PermissionRequest{kind, naming.origin, naming.top_level, naming.user_activation});
    }
    const std::size_t chosen = session.least_trusted(requests);
    // requests was filled in the order of candidates, so one index serves both.
    namings.consume(candidates[chosen]);
    PermissionRequest request = requests[chosen];
    request.requester_uncertain = candidates.size() > 1;
    return request;
}

}  // namespace vanto::shell
