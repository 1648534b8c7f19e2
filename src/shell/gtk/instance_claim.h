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

#include "shell/contract/services.h"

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
// to the instance's answer to the handover. An instance that has hung must
// not hold a later launch (and whatever started it) for longer.
inline constexpr std::chrono::milliseconds kHandoverLimit{10000};

// Asks the bus for `application_id` without queueing. No bus, or a bus that
// does not answer by `deadline`, makes this launch a first instance, as
// GApplication would.
InstanceClaim claim_application_id(GDBusConnection* bus, const std::string& application_id,
                                   HandoverClock::time_point deadline);

enum class HandoverOutcome {
    done,            // the owner took the launch, refused it, or did not answer by the deadline
    first_instance,  // the owner went away and this process owns the name now
};

// Hands `launch` to the owner of `application_id`, by `deadline` at the
// latest. The owner may hold the name a moment before its GApplication
// serves it (it is still starting) or after it stopped serving (it is
// ending): while the call finds no such object or method, or no owner at
// all, the launch asks for the name again every 25 ms, and once the name is
// its own it is the first instance.
HandoverOutcome send_handover(GDBusConnection* bus, const std::string& application_id, const Launch& launch,
                   HandoverClock::time_point deadline);

// Ends a launch that has handed over, with status 0 whatever became of the
// handover, and without running the destructors of a process that never started.
[[noreturn]] void end_launch_after_handover();

// send_handover(), then the end of the process even if the owner went away: for
// a process that can no longer start as the first instance.
[[noreturn]] void send_handover_and_exit(GDBusConnection* bus, const std::string& application_id, const Launch& launch,
                                     HandoverClock::time_point deadline);

// Gives `application_id` up: an instance that can no longer show a launch
// (its last window has gone) lets the next launch start as the first.
void release_application_id(GDBusConnection* bus, const std::string& application_id);

}  // namespace vanto::shell::gtk
