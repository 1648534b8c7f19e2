#pragma once

// Who a permission request is from, for an engine that does not say: the
// document whose naming fits it (requester_namings.h), or, while namings of
// several documents fit, the least trusted of them, marked uncertain so that
// the request is asked about or refused, never granted on its own.

#include <chrono>

#include "shell/rules/requester_namings.h"
#include "shell/session/engine_events.h"
#include "shell/session/page_session.h"

namespace vanto::shell {

// The naming taken for the request is used up; none makes it an unknown frame's.
PermissionRequest named_requester(const PageSession& session, RequesterNamings& namings, CapabilityKind kind,
                                  std::chrono::milliseconds now);

}  // namespace vanto::shell
