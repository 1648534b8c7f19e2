// The `vanto` executable. It links GLib/GIO and the portable core only: a
// launch that finds the shell running hands its arguments over and ends
// without loading GTK or WebKit; the first launch loads the window shell
// module and runs the shell in this process.

#include <dlfcn.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "config/app_settings.h"
#include "shell/gtk/instance_claim.h"
#include "shell/gtk/renderer_choice.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/window_shell_module.h"
#include "update/version_mark.h"

namespace {

// Read, never run, by a shell still running the version this file replaced:
// it names this version in the notice of the update.
[[gnu::used]] constexpr char kVersionMark[] = VANTO_VERSION_MARK_PREFIX VANTO_VERSION;

using vanto::shell::Launch;

[[noreturn]] void fail(std::string_view message) {
    // As the shell's own fatal path: one line on standard error, then fail-fast.
    const std::string line = "error while running VANTO: " + std::string(message) + "\n";
    for (std::string_view rest = line; !rest.empty();) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    std::abort();
}

Launch launch_of(int argc, char** argv) {
    Launch launch;
    for (int i = 0; i < argc; ++i) launch.args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    if (gchar* directory = g_get_current_dir()) {
        launch.working_directory = directory;
        g_free(directory);
    }
    return launch;
}

// The origin is checked when the build is configured: "https://", a lower-case
// ASCII host, perhaps a port. Read here without the URL parser, which would
// bring its international-domain tables into every launch.
std::string application_id() {
    constexpr std::string_view kScheme = "https://";
    std::string_view host = VANTO_SERVICE_ORIGIN;
    if (!host.starts_with(kScheme)) fail("the service origin " VANTO_SERVICE_ORIGIN " is not an https origin");
    host.remove_prefix(kScheme.size());
    host = host.substr(0, host.find(':'));
    return vanto::shell::gtk::application_id_for(vanto::config::identifier_for_host(host));
}

std::string directory_of_executable() {
    gchar* target = g_file_read_link("/proc/self/exe", nullptr);
    if (target == nullptr) return {};
    gchar* directory = g_path_get_dirname(target);
    std::string path = directory;
    g_free(directory);
    g_free(target);
    return path;
}

// Beside the executable (a build tree), then where the install rules put it.
[[noreturn]] void run_window_shell(int argc, char** argv) {
    const std::string directory = directory_of_executable();
    if (directory.empty()) fail("the executable's own path cannot be read");
    std::string errors;
    for (const char* relative : {"/" VANTO_WINDOW_SHELL_MODULE, "/" VANTO_MODULE_DIR_FROM_BIN "/" VANTO_WINDOW_SHELL_MODULE}) {
        const std::string path = directory + relative;
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = ::dlerror();
            fail("the window shell " + path + " cannot be loaded: " + (why ? why : "unknown error"));
        }
        auto entry = reinterpret_cast<VantoRunWindowShell>(::dlsym(module, VANTO_WINDOW_SHELL_ENTRY));
        if (entry == nullptr) fail("the window shell " + path + " has no entry point");
        entry(argc, argv);
        std::abort();  // the entry never returns
    }
    fail("the window shell " VANTO_WINDOW_SHELL_MODULE " is neither beside " + directory + " nor in " + directory +
         "/" VANTO_MODULE_DIR_FROM_BIN);
}

}  // namespace

int main(int argc, char** argv) {
    // While this is the only thread: GTK reads the choice from the environment.
    vanto::shell::gtk::choose_renderer_for_this_machine();
    const std::string id = application_id();
    // The connection stays open: the window shell's GApplication registers on
    // this same shared connection, which already owns the name.
    const auto deadline = vanto::shell::gtk::HandoverClock::now() + vanto::shell::gtk::kHandoverLimit;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    namespace instance = vanto::shell::gtk;
    // A running instance that goes away while this launch is handed to it
    // (it is ending) leaves the name to this launch, which then starts as the first.
    if (instance::claim_application_id(bus, id, deadline) == instance::InstanceClaim::running &&
        instance::send_handover(bus, id, launch_of(argc, argv), deadline) == instance::HandoverOutcome::done) {
        instance::end_launch_after_handover();
    }
    run_window_shell(argc, argv);
}
