#pragma once

// One instance per user session on top of GApplication's D-Bus uniqueness.
//
// The GApplication is created by the window shell with
// `application_id_for(identifier)` and G_APPLICATION_HANDLES_COMMAND_LINE.
// Its bus name makes the first launch the primary instance; a later launch
// finds the name taken, hands its argument list and working directory to the
// primary over D-Bus and ends with status 0 before any window exists.
//
// The executable's launcher asks for the name before it loads the window
// shell (instance_claim.h); the GApplication then registers under a name its
// own connection already owns, which makes it the primary.
//
// Without a session bus GApplication cannot be unique: registration succeeds
// as a primary instance, every launch is a first instance and no handover
// ever arrives.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/contract/services.h"
#include "web/result.h"

namespace vanto::shell::gtk {

using HandoverCallback = std::function<void(Launch)>;

// A valid GApplication id (a D-Bus well-known name) made from the shell's
// identifier. Element by element: every character other than an ASCII letter,
// digit or underscore becomes "_" (the hyphen included: D-Bus discourages it
// and it cannot appear in the object path GApplication derives from the id);
// an element that starts with a digit gets a leading "_"; an empty element
// becomes "_". A result of one element gets ".desktop" appended, and a result
// longer than 255 characters, D-Bus's limit, is cut there. So
// "app.vanto.desktop" stays as it is, and the identifier of the host
// 127.0.0.1, "1.0.0.127.desktop", becomes "_1._0._0._127.desktop".
std::string application_id_for(std::string_view identifier);

// Registers `app` with the session bus.
// - If another instance owns the name, hands `launch` (its argument list and
//   working directory) over to it, waits up to 10 s for the primary to handle
//   it, and ends the process with status 0 whatever happened: this call does
//   not return then.
// - Otherwise this process is the primary instance: every later launch's
//   handover is decoded into a Launch and passed to `on_handover` on the main
//   thread, one at a time, and that launch ends with status 0. The primary's
//   own command line (from g_application_run) is not a handover: it emits
//   "activate" instead, as an application without
//   G_APPLICATION_HANDLES_COMMAND_LINE would.
// Fails only when GApplication reports a registration error.
Result<void> register_or_send_handover(GApplication* app, const Launch& launch, HandoverCallback on_handover);

}  // namespace vanto::shell::gtk
