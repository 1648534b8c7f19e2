// Stands in for the shell's executable in the single-instance tests: it claims
// the shell's bus name (from $VANTO_PROBE_IDENTIFIER) as the executable does,
// hands over if it is taken, and otherwise registers a plain GApplication under
// it, after $VANTO_PROBE_STARTUP_MS milliseconds if set (the window shell's
// start-up between the two).
// The primary prints "primary" and then appends to $VANTO_PROBE_RECORD one
// line an event: "activate", or "handover", the working directory and every
// argument, hex-encoded and separated by spaces. It ends on SIGTERM, or at
// once when $VANTO_PROBE_ONESHOT is set. A second launch prints nothing.

#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "child_process.h"
#include "shell/gtk/instance_claim.h"
#include "shell/gtk/single_instance.h"

namespace {

void append_record(const std::string& line) {
    std::ofstream(std::getenv("VANTO_PROBE_RECORD"), std::ios::app) << line << "\n" << std::flush;
}

gboolean quit_on_signal(gpointer app) {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    const char* identifier = std::getenv("VANTO_PROBE_IDENTIFIER");
    const std::string id = vanto::shell::gtk::application_id_for(identifier ? identifier : "app.vanto.desktop");
    vanto::shell::Launch launch;
    for (int i = 0; i < argc; ++i) launch.args.emplace_back(argv[i]);
    char* cwd = g_get_current_dir();
    launch.working_directory = cwd;
    g_free(cwd);

    const auto deadline = vanto::shell::gtk::HandoverClock::now() + vanto::shell::gtk::kHandoverLimit;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    namespace instance = vanto::shell::gtk;
    if (instance::claim_application_id(bus, id, deadline) == instance::InstanceClaim::running &&
        instance::send_handover(bus, id, launch, deadline) == instance::HandoverOutcome::done) {
        instance::end_launch_after_handover();
    }
    if (const char* startup = std::getenv("VANTO_PROBE_STARTUP_MS")) g_usleep(std::atoi(startup) * G_GINT64_CONSTANT(1000));

    GApplication* app = g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);

    auto registered = vanto::shell::gtk::register_or_send_handover(app, launch, [](vanto::shell::Launch handed) {
        std::string line = "handover " + vanto::test::hex(handed.working_directory);
        for (const auto& arg : handed.args) line += " " + vanto::test::hex(arg);
        append_record(line);
    });
    if (!registered) {
        std::fprintf(stderr, "%s\n", registered.error().message.c_str());
        return 1;
    }
    std::printf("primary\n");
    std::fflush(stdout);
    if (std::getenv("VANTO_PROBE_ONESHOT")) return 0;

    g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer) { append_record("activate"); }), nullptr);
    g_application_hold(app);
    g_unix_signal_add(SIGTERM, quit_on_signal, app);
    const int status = g_application_run(app, 0, nullptr);
    g_object_unref(app);
    return status;
}
