#pragma once

// The single-instance protocol as a launch sees it, with GIO and nothing
// else, so that a launch which only hands over never loads the window shell.
//
// The instance of an application id is whoever owns that well-known name on
// the session bus. A launch first asks the bus for the name: if it gets it,
// it is the first instance and goes on to build the window shell, whose
// GApplication then registers under the name it already holds. If another
// process owns it, the launch calls GApplication's CommandLine method on the
// owner (org.gtk.Application, the object path GApplication derives from the
// id), exactly as a GApplication in remote mode would.

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <string_view>

#include "shell/services.h"

namespace vanto::shell::gtk {

enum class InstanceClaim {
    first,    // this process owns the name now, or there is no bus to be unique on
    running,  // another process owns it
};

// The object path GApplication exports its interfaces under for `application_id`:
// "/" then the id with "." as "/" and "-" as "_".
std::string application_object_path(std::string_view application_id);

using HandoverClock = std::chrono::steady_clock;

// How long a launch may spend on a running instance, from asking for the name
// to the instance's answer to the hand-over. An instance that has hung must
// not hold a later launch (and whatever started it) for longer.
inline constexpr std::chrono::milliseconds kHandoverLimit{10000};

// Asks the bus for `application_id` without queueing. No bus, or a bus that
// does not answer by `deadline`, makes this launch a first instance, as
// GApplication would.
InstanceClaim claim_application_id(GDBusConnection* bus, const std::string& application_id,
                                   HandoverClock::time_point deadline);

// Hands `launch` to the owner of `application_id` and ends the process with
// status 0 whatever happened, by `deadline` at the latest. The owner may hold
// the name a moment before its GApplication serves it (it is still starting):
// a call that finds no such object or method is tried again every 25 ms, 40
// times in all, and the launch is given up after that.
[[noreturn]] void hand_over_and_exit(GDBusConnection* bus, const std::string& application_id, const Launch& launch,
                                     HandoverClock::time_point deadline);

}  // namespace vanto::shell::gtk
