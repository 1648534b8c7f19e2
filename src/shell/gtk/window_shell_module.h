#pragma once

// The window shell is built as a module of its own (GTK, WebKitGTK and all
// they load), which the `vanto` executable loads only once it knows it is the
// first instance: a launch that just hands over never pays for it.

// The one symbol the module exports.
#define VANTO_WINDOW_SHELL_ENTRY "vanto_run_window_shell"

// File name of the module; it lives beside the executable, or in
// ../lib/vanto/ relative to it once installed.
#define VANTO_WINDOW_SHELL_MODULE "vanto-window.so"

extern "C" {
// Runs the shell in this process, which owns the instance's bus name by now.
// It never returns: the process ends in the event loop or on a fatal error.
using VantoRunWindowShell = void (*)(int argc, char** argv);
}
