#include "app/run.h"
#include "shell/gtk/platform.h"
#include "shell/gtk/window_shell_module.h"

extern "C" {

// Matches VantoRunWindowShell, the type the executable looks it up as.
[[noreturn]] __attribute__((visibility("default"))) void vanto_run_window_shell(int argc, char** argv) {
    // The platform lives as long as the process, which ends inside `run`.
    static vanto::shell::gtk::GtkPlatform platform(argc, argv);
    vanto::app::run(platform);
}
}
